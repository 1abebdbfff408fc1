#pragma once
// Switches on the makers of the protocol rows that are off from the start
// (the cloud services), so that a record of such a protocol makes its
// client. The program calls it once at start-up.
void RegisterCloudClientMakers();
