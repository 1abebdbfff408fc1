/*
 * Sets up the shared UI test environment for this folder's tests.
 */
#include "tests/platformui/UiTestEnvironment.h"

TARVO_UI_TEST_ENVIRONMENT;
