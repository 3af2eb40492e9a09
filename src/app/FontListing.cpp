#include "FontListing.h"
