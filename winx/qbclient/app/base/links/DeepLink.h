#pragma once
// Deep links: URLs given to the client from outside (its command line, or
// forwarded by another instance) that ask it to show a place or start an
// action.
//
// CDeepLink parses a link once; CDeepLinkManager offers it to its executors
// in order, and the first that recognises it handles it. The built-in
// executors have fixed places in that order (the command-line handler's
// first, the note-link executor's last); each is registered in its place by
// the subsystem that owns its action (AddExecutor with the place), and a
// place still empty is passed over. Other executors are appended after them.

#include "platform/String.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace DeepLink {

class CDeepLink {
public:
    enum Kind : int {
        kOtherScheme = 0,
        kHttps = 1,
        kClientScheme = 2,  // "quillbox", "coralink" or "halvora"
    };

    CDeepLink() = default;
    // Initialises every member empty, then parses the text.
    explicit CDeepLink(const CString& text);

    // Splits the link (without unescaping anything) and reads its query
    // parameters. False for an empty text (the members stay as they were)
    // or a text that cannot be split (the members are then empty).
    bool Parse(const CString& text);

    int GetKind() const { return m_kind; }
    const CString& GetUrl() const { return m_url; }
    const CString& GetScheme() const { return m_scheme; }
    const CString& GetHost() const { return m_host; }
    const CString& GetPath() const { return m_path; }
    // The query (with its "?") and any fragment.
    const CString& GetExtra() const { return m_extra; }
    const std::vector<std::pair<CString, CString>>& GetParameters() const { return m_parameters; }

    // The value of the first parameter whose name equals `name` ignoring
    // case; empty for an empty name or when there is none.
    CString GetQueryValue(const CString& name) const;

    // The kind of a scheme (compared ignoring case).
    static int KindOfScheme(const CString& scheme);

private:
    void ReadParameters();

    int m_kind = kOtherScheme;
    CString m_url;
    CString m_scheme;
    CString m_host;
    CString m_path;
    CString m_extra;
    std::vector<std::pair<CString, CString>> m_parameters;
};

using CDeepLinkPtr = std::shared_ptr<CDeepLink>;

// Results of executing a link.
enum ExecuteResult : int {
    kNotMine = 0,      // not this executor's link: the next one is asked
    kHandled = 1,
    kNoLink = 2,       // null or empty text
    kFailed = 3,       // recognised, but the action failed
};

class IDeepLinkExecutor {
public:
    virtual ~IDeepLinkExecutor() = default;
    virtual int Execute(const CDeepLinkPtr& link) = 0;
};

using IDeepLinkExecutorPtr = std::shared_ptr<IDeepLinkExecutor>;

// The process-wide dispatcher (CSingletonT<DeepLink::CDeepLinkManager>).
// Links are executed on the user-interface thread.
class CDeepLinkManager {
public:
    // The places of the built-in executors, in dispatch order.
    enum BuiltInExecutor : int {
        kCmdLineExecutor,         // the command-line handler's own link forms
        kUrlExecutor,             // trusted https pages (built in here)
        kSuperTemplateExecutor,
        kNavModuleExecutor,
        kAddAccountExecutor,
        kCheckUpdatesExecutor,
        kAccountSettingExecutor,
        kMoreNoteExecutor,
        kTaskExecutor,
        kNoteLinkExecutor,
        kBuiltInExecutorCount,
    };

    // Creates the list with every built-in place, the URL executor in its
    // place and the others empty.
    CDeepLinkManager();
    CDeepLinkManager(const CDeepLinkManager&) = delete;
    CDeepLinkManager& operator=(const CDeepLinkManager&) = delete;

    // kNoLink for a null or empty text; otherwise parses it and dispatches.
    int Execute(const char16_t* text);
    // kNoLink for a null link; otherwise asks each executor in order and
    // returns the first result that is not kNotMine (kNotMine when none
    // recognised it). Executors run without the list locked, so one may
    // register executors; they take effect from the next link on.
    int Dispatch(const CDeepLinkPtr& link);

    // Appends an executor after the built-in ones; false for null.
    bool AddExecutor(IDeepLinkExecutorPtr executor);
    // Registers a built-in executor in its place (replacing what was there);
    // false for null or a place outside the list.
    bool AddExecutor(BuiltInExecutor place, IDeepLinkExecutorPtr executor);

private:
    std::mutex m_mutex;
    std::vector<IDeepLinkExecutorPtr> m_executors;
};

}  // namespace DeepLink
