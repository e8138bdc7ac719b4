#pragma once
// The device credential block of requests to the text-recognition service:
// three members of the JSON body that name the device and prove that the
// request comes from this client.
//
// The client's credential (an identifier and a secret, from its registration
// at the service) is configuration, never part of the program: the caller
// reads it from the settings, where it is kept scrambled, and it is
// unscrambled only while the block is made. Neither part is ever logged.

#include "platform/String.h"

class CJSONObject;

// The device as the application context knows it.
struct CDeviceIdentity {
    CString deviceId;           // the system volume serial, decimal text
    CString deviceDescription;  // the machine's host name (may be empty)
};

// The client's registered credential, each part in its scrambled form
// (Scramble.h).
struct CClientCredential {
    CString scrambledIdentifier;
    CString scrambledSecret;
};

// Sets "deviceId", "deviceDesc" and "credential" (the Base64 text of
// the UTF-16LE bytes of "identifier:secret") on the object; all three are
// set even when a text is empty. Nothing happens for a null object.
void AddDeviceCredentials(CJSONObject* object, const CDeviceIdentity& device, const CClientCredential& client);
