// Program start (AppMain.h). The allocation counter is installed before any
// of it and reports after all of it.

#include "AppMain.h"

int main(int argc, char* argv[]) { return pq::RunApplication(argc, argv); }
