#pragma once
// Registers the makers of the Google Drive and YouTube clients with the
// client factory (once; later calls change nothing).
void RegisterGoogleClientMakers();
