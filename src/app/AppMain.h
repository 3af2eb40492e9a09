#pragma once
// Program start as one routine: the application, the main window, then the
// hidden progress window, and the event loop until the main window closes.
// The allocation counter reports once all of it has been given back.

#include <functional>

#include "MemCheck.h"

namespace pq {

class TfrmMain;
class TUiPrompts;

struct TAppRun {
    // Who answers dialogs and message boxes (the real ones when none).
    TUiPrompts* Prompts = nullptr;
    // The settings file (beside the executable when empty).
    const char* IniFileName = nullptr;
    // Run once the window is up and any file named on the command line has
    // been opened, as a user's session would drive it (tests); it ends the
    // session by closing the window.
    std::function<void(TfrmMain&)> Session;
    // Receives the leak report (a warning box when none).
    TLeakReporter LeakReporter = nullptr;
};

// Returns the event loop's exit status.
int RunApplication(int& argc, char** argv, const TAppRun& run = {});

}  // namespace pq
