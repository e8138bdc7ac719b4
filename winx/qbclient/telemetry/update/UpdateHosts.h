#pragma once
// The two hosts the update machinery talks to: the update service, whose
// manifests tell of new releases, and the service's content host, which
// serves the web-editor packages. Both are settings (string values
// "UpdateServiceHost" and "ContentHost" of the registry store's
// "AutoUpdate" sub-key), a host name with an optional port, empty by
// default: without a host nothing is checked or fetched from it.
//
// Addresses on a host use https; plain http only when the host is this
// machine's loopback (a local stand-in of the service).
//
// Threads: any.

#include "platform/String.h"

class CRegistryStore;

CString GetUpdateServiceHost(CRegistryStore& registry);
CString GetContentHost(CRegistryStore& registry);

// "https://" (or "http://" for a loopback host), the host and the path;
// empty when the host is empty.
CString MakeHostUrl(const CString& host, const CString& path);

// The URL names no user, uses https (or http to a loopback host) and its
// host and port are `host` (compared without case).
bool IsUrlOnHost(const CString& url, const CString& host);
