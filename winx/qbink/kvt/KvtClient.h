#pragma once
// The binding to the recognition library (libKVT.so, loaded at run time
// from an engine folder): kx::kvt::Kvt holds the library and its context,
// kx::kvt::KvtSession one engine session, and KvtSessionHolder turns the
// strokes of an ink document into engine stroke records and brings back the
// answer text.
//
// The library is loaded only by absolute path from a folder that neither
// the group nor others can write and that the user or root owns: a planted
// library would run with the user's rights. Binding runs under one
// process-wide lock; a session is used by one thread at a time.

#include "qbink/include/KvtApi.h"
#include "qbink/ink/InkData.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kx::kvt {

class IKvtSession;

class IKvt {
public:
    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;
    virtual int32_t GetVersionId(int32_t kind, char* out) = 0;
    virtual int32_t OpenSession(IKvtSession** out, int32_t flags) = 0;

protected:
    virtual ~IKvt() = default;
};

// The library's entry points, bound by name.
struct KvtEntryPoints {
    decltype(&KVT_CreateContext) createContext = nullptr;
    decltype(&KVT_CloseContext) closeContext = nullptr;
    decltype(&KVT_OpenSession) openSession = nullptr;
    decltype(&KVT_CloseSession) closeSession = nullptr;
    decltype(&KVT_GetVersionId) getVersionId = nullptr;
    decltype(&KVT_Recognize) recognize = nullptr;
    decltype(&KVT_AddStroke) addStroke = nullptr;
    decltype(&KVT_SetExtraSessionParameters) setExtraSessionParameters = nullptr;
};

class Kvt final : public IKvt {
public:
    int32_t AddRef() override { return ++m_references; }
    int32_t Release() override;
    int32_t GetVersionId(int32_t kind, char* out) override;
    int32_t OpenSession(IKvtSession** out, int32_t flags) override;

    const KvtEntryPoints& entry() const { return m_entry; }

private:
    friend int32_t OpenKvt(const std::filesystem::path& folder, Kvt** out);
    Kvt() = default;
    ~Kvt() override;
    // Loads the library and makes the context; 0 or the bind code.
    int32_t Bind(const std::filesystem::path& folder);

    std::mutex m_lock;
    KvtEntryPoints m_entry;
    void* m_module = nullptr;
    KVT_CONTEXT m_context = nullptr;
    std::atomic<int32_t> m_references{1};
};

// Binds the library in the folder: 0, 1 (missing, unsafe or incomplete),
// 2 (out of memory) or the context's error. The caller releases *out.
int32_t OpenKvt(const std::filesystem::path& folder, Kvt** out);

class IKvtSession {
public:
    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;
    virtual int32_t Recognize(const char** answer) = 0;
    virtual int32_t AddStroke(const KVT_STROKE* stroke) = 0;
    virtual int32_t SetExtraSessionParameters(int32_t what, intptr_t a, intptr_t b) = 0;

protected:
    virtual ~IKvtSession() = default;
};

// Keeps its library loaded while it lives.
class KvtSession final : public IKvtSession {
public:
    explicit KvtSession(Kvt& owner) : m_owner(owner) { owner.AddRef(); }
    ~KvtSession() override;
    KvtSession(const KvtSession&) = delete;
    KvtSession& operator=(const KvtSession&) = delete;

    int32_t AddRef() override { return ++m_references; }
    int32_t Release() override;
    int32_t Recognize(const char** answer) override;
    int32_t AddStroke(const KVT_STROKE* stroke) override;
    int32_t SetExtraSessionParameters(int32_t what, intptr_t a, intptr_t b) override;

    KVT_SESSION handle = nullptr;

private:
    Kvt& m_owner;
    std::atomic<int32_t> m_references{1};
};

// Why a document recognition gave no answer.
namespace RecognitionResult {
inline constexpr int32_t Unreadable = 1;
inline constexpr int32_t NoAnswer = 2;
}  // namespace RecognitionResult

// The host's progress callback of the recognition exports: the pair it was
// registered with, the engine's two values and the host's user value; its
// result goes back to the engine (non-zero cancels).
using RecognitionCallback = int32_t (*)(void* pair, int32_t done, int32_t total, intptr_t userData);

struct CallbackPair {
    RecognitionCallback callback = nullptr;
    intptr_t userData = 0;
};

class KvtSessionHolder {
public:
    ~KvtSessionHolder() { Close(); }

    bool Open(IKvt* kvt, int32_t flags);
    bool SetScale(int32_t scale);
    // Registers the pair's callback with the session (the pair must outlive
    // the recognition).
    bool SetCallback(CallbackPair* pair);
    bool AddStroke(const ink::InkData& ink, int32_t index);
    // A stroke of an ordinary pen from gathered points, under the given id.
    bool AddPoints(int32_t id, const std::vector<KVT_POINT>& points);
    // The answer for every stroke whose flags & mask == value; null when a
    // stroke cannot be sent or no answer comes. Valid until the session
    // recognises again or closes.
    const char* RecognizeAll(const ink::InkData& ink, int32_t options, uint32_t value, uint32_t mask);
    const char* Recognize(bool mode);
    void Close();

private:
    bool Submit(const ink::InkData& ink, int32_t index, const std::vector<KVT_POINT>& points);

    IKvtSession* m_session = nullptr;
    int32_t m_scaleValue = 0;
    std::vector<KVT_POINT> m_points;
};

}  // namespace kx::kvt

namespace kx::kvt {

// A recognizer of whole documents: the handle the recognition exports hand
// out.
class KvtRecognizer {
public:
    // Null, with the bind code in `code`, when the library cannot be bound.
    static std::unique_ptr<KvtRecognizer> Open(const std::filesystem::path& folder, bool service, int32_t& code);
    ~KvtRecognizer();
    KvtRecognizer(const KvtRecognizer&) = delete;
    KvtRecognizer& operator=(const KvtRecognizer&) = delete;

    // Recognises the visible strokes of an RMP document and answers the
    // document with the answer as its KVT_RESULT entry (asIndex false) or
    // the recognition index of the answer as UTF-16LE bytes (asIndex true).
    // Nothing on failure; `result` then tells why when it is known
    // (RecognitionResult), and stays as it was when no session opens.
    // With a user value, the callback hears of the engine's progress.
    std::optional<std::string> Recognize(std::string_view document, bool asIndex, int32_t& result,
                                         intptr_t userData = 0, RecognitionCallback callback = nullptr);

    bool service() const { return m_service; }

private:
    KvtRecognizer(Kvt* kvt, bool service) : m_kvt(kvt), m_service(service) {}

    Kvt* m_kvt;
    KvtSessionHolder m_holder;
    CallbackPair m_callback;
    bool m_service;
};

}  // namespace kx::kvt
