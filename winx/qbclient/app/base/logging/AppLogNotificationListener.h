#pragma once
// Receives every entry the application log writes, on the writing thread,
// after the file write (the log viewer shows them as they come).

class IAppLogNotificationListener {
public:
    // The entry exactly as written to the file, without the file's line feed.
    virtual void OnLogText(const char16_t* text) = 0;

protected:
    ~IAppLogNotificationListener() = default;
};
