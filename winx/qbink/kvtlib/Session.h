#pragma once
// A recognition session: the ink of one page, the pipeline that turns it
// into groups, and the answer text the groups write.

#include "DataArr.h"
#include "Ink.h"
#include "Units.h"
#include "WordEscape.h"
#include "qbink/include/KvtApi.h"
#include "qbink/include/VellScriptApi.h"

#include <memory>
#include <string_view>

struct KvtContext;

namespace kvt {

class TextEngineBinding;
class ShapeLibraryBinding;

// Formats and writes at offset of the text (growing it as needed) and
// answers the length written, without the terminating zero; -1 without
// memory. The text's count becomes offset + length + 1.
int32_t AppendFormat(CCharArray& text, int32_t offset, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

class CKVTSession {
public:
    CKVTSession();
    virtual ~CKVTSession();
    CKVTSession(const CKVTSession&) = delete;
    CKVTSession& operator=(const CKVTSession&) = delete;

    void Bind(KvtContext* context, TextEngineBinding* text, ShapeLibraryBinding* shapes);

    // 0 on success, 1 when the parts cannot be made.
    virtual int32_t Start(uint32_t flags);
    virtual int32_t ReleaseParts();
    // Takes the stroke: 0, or 2 when the ink cannot hold it.
    virtual int32_t AddStroke(std::unique_ptr<CKVTStroke> stroke);
    // Cuts the page into bands and groups; 1 when it went through.
    virtual int32_t Segment();
    virtual int32_t Recognise();
    virtual int32_t WriteAnswer(bool empty, uint32_t mode);
    virtual int32_t FillRoot();
    // The answer handed to the caller; null for a session that writes none.
    virtual const char* AnswerText() const;

    bool HasStrokes() const { return ink_.Count() > 0; }
    bool HasEncoder() const { return encoder_ != nullptr; }
    uint32_t Flags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }
    int32_t Scale() const { return scale_; }
    const int32_t* ScaleAddress() const { return &scale_; }
    void SetScale(int32_t scale) { scale_ = scale; }
    CKVTInk& Ink() { return ink_; }
    const CKVTInk& Ink() const { return ink_; }
    CKVTGroup* Root() const { return root_.get(); }
    KvtContext* Context() const { return context_; }
    TextEngineBinding* TextEngine() const { return text_; }
    // The shape library when it is ready, else null.
    ShapeLibraryBinding* ShapeLibrary() const;
    const CCharArray& Answer() const { return answer_; }

    void SetProgressCallback(KVT_PROGRESS_CALLBACK callback, intptr_t userData);
    // Adds to the progress record and calls the callback; its result, 0
    // without one.
    int32_t ReportProgress(int32_t done, int32_t total);

    // Escape-encodes one word into the session's 480-byte text buffer.
    std::string_view EncodeWord(const uint16_t* text, size_t length);
    static constexpr size_t kTextBufferSize = 480;

    // The text stage's calls into the engine.
    bool FeedStroke(int32_t inkIndex, int32_t originX, int32_t originY);
    int32_t StartEngineSession(int32_t mode);
    int32_t EndEngineSession();
    int32_t StrokeIdAt(int32_t inkIndex) const;

protected:
    std::unique_ptr<CKVTGroup> root_;
    CCharArray answer_;
    uint32_t flags_ = 0;

private:
    static void AppendText(void* session, const char* bytes, size_t length);

    KvtContext* context_ = nullptr;
    TextEngineBinding* text_ = nullptr;
    ShapeLibraryBinding* shapes_ = nullptr;
    int32_t scale_ = 32;
    std::unique_ptr<WordEscapeEncoder> encoder_;
    char textBuffer_[kTextBufferSize] = {};
    size_t textLength_ = 0;
    bool textCut_ = false;
    CKVTInk ink_;
    KVT_PROGRESS_CALLBACK callback_ = nullptr;
    KVT_PROGRESS progress_{int32_t(sizeof(KVT_PROGRESS)), 0, 0, 0};
};

// The text-only session: every stroke goes to the text engine as it comes,
// in one engine session; it segments nothing and writes no answer document.
class CVellScriptSession : public CKVTSession {
public:
    // Starts the engine's session with the given mode; its status, 1
    // without a text engine.
    int32_t Start(uint32_t mode) override;
    int32_t ReleaseParts() override;
    int32_t AddStroke(std::unique_ptr<CKVTStroke> stroke) override;
    int32_t Segment() override { return 1; }
    int32_t Recognise() override { return 0; }
    int32_t WriteAnswer(bool, uint32_t) override { return 0; }
    const char* AnswerText() const override { return nullptr; }
};

}  // namespace kvt
