#include "tests/browser/UiTestEnvironment.h"

TARVO_UI_TEST_ENVIRONMENT;
