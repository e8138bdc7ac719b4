#pragma once
// The analytics events: small immutable objects that a feature builds and
// queues on the general analytics controller. The transport turns one into
// a request through Serialize, handing each parameter to its sink; the
// controller's "COUNTLY: " log line shows GetLogText.

#include "platform/String.h"
#include "platform/Types.h"

#include <atomic>
#include <map>

// The identity texts every event carries; fixed once the controller is set
// up (escaped, except the bitness).
struct AnalyticsIdentity {
    CString clientId;
    CString deviceSerial;
    CString appName;
    CString appVersion;
    CString language;
    CString bitness;
    CString screenResolution;
    CString screenScale;
};

// Where an event hands over its parameters.
class IAnalyticsContextCallback {
public:
    virtual void Reset() = 0;
    virtual void SetUserId(UINT userId) = 0;
    // The tick count and the UTC and local day numbers of the event's making.
    virtual void SetTimes(DWORD tick, double utc, double local) = 0;
    virtual void AddParameter(const CString& name, const CString& value) = 0;
    virtual CString GetJsonText() const = 0;

protected:
    ~IAnalyticsContextCallback() = default;
};

inline constexpr WORD kAnalyticsAllContexts = 0xFFFF;
inline constexpr LONGLONG kAnalyticsNoValue = -1;  // all ones
// Flag bits: dimension 8 is "1"; the event waits until the user is known.
inline constexpr int kAnalyticsFlagDimension8 = 1;
inline constexpr int kAnalyticsFlagDeferred = 2;

class CGeneralAnalyticsEvent {
public:
    virtual ~CGeneralAnalyticsEvent() = default;
    CGeneralAnalyticsEvent(const CGeneralAnalyticsEvent&) = delete;
    CGeneralAnalyticsEvent& operator=(const CGeneralAnalyticsEvent&) = delete;

    virtual CString GetName() const = 0;
    virtual CString GetType() const = 0;
    // Builds the kind's own parameter text; with a sink, also hands it each
    // parameter.
    virtual void GetParameters(CString& out, IAnalyticsContextCallback* sink) const = 0;

    // Only before the event is queued.
    void SetCustomDimension(int number, const CString& text);
    void Serialize(UINT userId, const AnalyticsIdentity& identity, IAnalyticsContextCallback& sink) const;
    CString GetLogText() const;

    WORD GetMask() const { return m_mask; }
    int GetFlags() const { return m_flags; }
    DWORD GetCreatedTick() const { return m_createdTick; }
    const std::map<int, CString>& GetCustomDimensions() const { return m_dimensions; }

    // The "GA: " lines of the constructors ("EnableGeneralAnalyticsEventLogging").
    static void SetEventLogging(bool on) { s_eventLogging.store(on); }

protected:
    CGeneralAnalyticsEvent(int flags, WORD mask);
    static bool EventLogging() { return s_eventLogging.load(); }
    // Appends "&name=value" and hands the pair to the sink; an empty value
    // is left out unless `always`.
    static void Emit(CString& out, IAnalyticsContextCallback* sink, const CString& name, const CString& value,
                     bool always = false);

private:
    WORD m_mask;
    int m_flags;
    DWORD m_createdTick;
    double m_createdUtc;
    double m_createdLocal;
    std::map<int, CString> m_dimensions;
    static inline std::atomic<bool> s_eventLogging{false};
};

class CGeneralAnalyticsBasicEvent : public CGeneralAnalyticsEvent {
public:
    CGeneralAnalyticsBasicEvent(const CString& category, const CString& action, const CString& label,
                                LONGLONG value, int flags, WORD mask);
    CString GetName() const override { return m_category; }
    CString GetType() const override { return u"event"; }
    void GetParameters(CString& out, IAnalyticsContextCallback* sink) const override;

private:
    CString m_category;
    CString m_action;
    CString m_label;
    LONGLONG m_value;
};

class CGeneralAnalyticsNoteEvent : public CGeneralAnalyticsEvent {
public:
    CGeneralAnalyticsNoteEvent(const CString& category, const CString& action, const CString& label,
                               const CString& sourceType, const CString& noteId, int flags, WORD mask);
    CString GetName() const override { return m_category; }
    CString GetType() const override { return u"event"; }
    void GetParameters(CString& out, IAnalyticsContextCallback* sink) const override;

protected:
    CString m_category;
    CString m_action;
    CString m_label;
    CString m_sourceType;
    CString m_noteId;
};

class CGeneralAnalyticsMaterialEvent : public CGeneralAnalyticsNoteEvent {
public:
    CGeneralAnalyticsMaterialEvent(const CString& category, const CString& action, const CString& label,
                                   const CString& sourceType, const CString& noteId, const CString& materialId,
                                   int flags, WORD mask);
    void GetParameters(CString& out, IAnalyticsContextCallback* sink) const override;

private:
    CString m_materialId;
};

class CGeneralAnalyticsExceptionEvent : public CGeneralAnalyticsEvent {
public:
    CGeneralAnalyticsExceptionEvent(const CString& description, bool fatal, int flags, WORD mask);
    CString GetName() const override { return m_description; }
    CString GetType() const override { return u"exception"; }
    void GetParameters(CString& out, IAnalyticsContextCallback* sink) const override;

private:
    CString m_description;
    bool m_fatal;
};

class CGeneralAnalyticsViewEvent : public CGeneralAnalyticsEvent {
public:
    CGeneralAnalyticsViewEvent(const CString& screenName, int flags, WORD mask);
    CString GetName() const override { return m_screenName; }
    CString GetType() const override { return u"screenview"; }
    void GetParameters(CString& out, IAnalyticsContextCallback* sink) const override;

private:
    CString m_screenName;  // not escaped
};

class CAnalyticsGenericEvent : public CGeneralAnalyticsEvent {
public:
    CAnalyticsGenericEvent(std::map<CString, CString> parameters, int flags, WORD mask);
    CString GetName() const override { return u"generic_event"; }
    CString GetType() const override { return u"event"; }
    void GetParameters(CString& out, IAnalyticsContextCallback* sink) const override;

private:
    std::map<CString, CString> m_parameters;
};
