#pragma once
// Installs the makers of the cloud-service clients in the client factory
// (RegisterClientMaker), so that a record of such a protocol makes its
// client. The program calls it once at start-up.
void RegisterCloudClientMakers();
