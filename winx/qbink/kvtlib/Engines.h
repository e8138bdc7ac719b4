#pragma once
// The two engines a recognition context loads from the library's own
// folder: the handwriting text engine and the shape library. Each binding
// owns its loaded module and is "ready" only when every entry point it needs
// was found (and, for the text engine, a recognizer context was made).

#include "qbink/include/VellScriptApi.h"
#include "qbink/include/VellShape2Api.h"

#include <string>

namespace kvt {

struct TextEngineEntryPoints {
    PSO_HANDLE recognitionContext = 0;
    decltype(&PSO_GetRecognizerInfo) getRecognizerInfo = nullptr;
    decltype(&PSO_CreateRecognitionContext) createRecognitionContext = nullptr;
    decltype(&PSO_DeleteRecognitionContext) deleteRecognitionContext = nullptr;
    decltype(&PSO_StartRecognitionSession) startRecognitionSession = nullptr;
    decltype(&PSO_EndRecognitionSession) endRecognitionSession = nullptr;
    decltype(&PSO_AddInkToRecSession) addInkToRecSession = nullptr;
    decltype(&PSO_GetNumAnswerBlocks) getNumAnswerBlocks = nullptr;
    decltype(&PSO_GetNumWordsInAnswerBlock) getNumWordsInAnswerBlock = nullptr;
    decltype(&PSO_GetWordFromAnswerBlock) getWordFromAnswerBlock = nullptr;
    decltype(&PSO_GetWordFromAnswerBlockW) getWordFromAnswerBlockW = nullptr;
    decltype(&PSO_SetExtraSessionParameters) setExtraSessionParameters = nullptr;
    decltype(&PSO_GetAnswerConfidence) getAnswerConfidence = nullptr;
    decltype(&PSO_GetRecWordBaseline) getRecWordBaseline = nullptr;
    decltype(&PSO_GetExtraAnswerData) getExtraAnswerData = nullptr;
    decltype(&PSO_GetAnswerLineInfo) getAnswerLineInfo = nullptr;
    decltype(&PSO_GetAnsBlockLowLevelInfo) getAnsBlockLowLevelInfo = nullptr;  // optional
    decltype(&PSO_AddLexGeneratorToRecContext) addLexGenerator = nullptr;      // optional
};

class TextEngineBinding : public TextEngineEntryPoints {
public:
    TextEngineBinding() = default;
    ~TextEngineBinding() { UnloadTextEngine(); }
    TextEngineBinding(const TextEngineBinding&) = delete;
    TextEngineBinding& operator=(const TextEngineBinding&) = delete;

    bool LoadTextEngine(const std::string& path);
    void UnloadTextEngine();
    // Hands the lexicon data file to the engine; false when the file is not
    // a regular, non-empty file of at most kMaxLexiconSize bytes, cannot be
    // read whole, or the engine refuses it.
    bool LoadLexiconData(const std::string& path);
    bool Ready() const { return ready_; }
    bool HasLexiconEntry() const { return addLexGenerator != nullptr; }

    static constexpr long kMaxLexiconSize = 64L * 1024 * 1024;

private:
    void* module_ = nullptr;
    std::string path_;
    bool ready_ = false;
};

struct ShapeLibraryEntryPoints {
    decltype(&SetShaperProperty) setShaperProperty = nullptr;
    decltype(&InitShaper) initShaper = nullptr;
    decltype(&DestroyShaper) destroyShaper = nullptr;
    decltype(&FinalizeShapes) finalizeShapes = nullptr;
    decltype(&FinalizeShapesEx) finalizeShapesEx = nullptr;
    decltype(&ResetShaper) resetShaper = nullptr;
    decltype(&AddStroke2Shaper) addStroke2Shaper = nullptr;
    decltype(&AddStroke2ShaperEx) addStroke2ShaperEx = nullptr;
    decltype(&GetShapedStrokesNum) getShapedStrokesNum = nullptr;
    decltype(&GetShapeNum) getShapeNum = nullptr;
    decltype(&GetShapeAt) getShapeAt = nullptr;
    decltype(&GetShapeAnswerNum) getShapeAnswerNum = nullptr;
    decltype(&GetShapeAnswerAt) getShapeAnswerAt = nullptr;
    decltype(&ClearShapeAnswer) clearShapeAnswer = nullptr;
    decltype(&GetShaperVerNumber) getShaperVerNumber = nullptr;
    decltype(&StrokeToShapeAnswer) strokeToShapeAnswer = nullptr;
    decltype(&CopyVSAnswer) copyVSAnswer = nullptr;
    decltype(&GetTable) getTable = nullptr;
    decltype(&GetStrokeTable) getStrokeTable = nullptr;
    decltype(&SetTableCellXML) setTableCellXML = nullptr;
    decltype(&GenerateTablesXML) generateTablesXML = nullptr;
    decltype(&SetXMLforShapeAnswer) setXMLforShapeAnswer = nullptr;
    decltype(&GetFinishedShapeNum) getFinishedShapeNum = nullptr;
    decltype(&GetFinishedShapeAt) getFinishedShapeAt = nullptr;
    decltype(&isShapeFinished) isShapeFinishedEntry = nullptr;
    decltype(&ApplyVellAlign) applyVellAlign = nullptr;
    decltype(&CreateShapeAnswerAt) createShapeAnswerAt = nullptr;
    decltype(&ClearShaperOutput) clearShaperOutput = nullptr;
    decltype(&DestroyShapeAnswer) destroyShapeAnswer = nullptr;
};

// Every one of the 29 entry points is required: the shape users call the
// optional ones of the original interface too, so a library without them
// is not ready rather than called through an empty slot.
class ShapeLibraryBinding : public ShapeLibraryEntryPoints {
public:
    ShapeLibraryBinding() = default;
    ~ShapeLibraryBinding() { UnloadShapeLibrary(); }
    ShapeLibraryBinding(const ShapeLibraryBinding&) = delete;
    ShapeLibraryBinding& operator=(const ShapeLibraryBinding&) = delete;

    bool LoadShapeLibrary(const std::string& path);
    void UnloadShapeLibrary();
    bool Ready() const { return ready_; }

private:
    void* module_ = nullptr;
    std::string path_;
    bool ready_ = false;
};

// A shaper of the shape library, destroyed with its owner.
class ShaperHandle {
public:
    explicit ShaperHandle(ShapeLibraryBinding& library) : library_(library), shaper_(library.initShaper()) {}
    ~ShaperHandle()
    {
        if (shaper_)
            library_.destroyShaper(shaper_);
    }
    ShaperHandle(const ShaperHandle&) = delete;
    ShaperHandle& operator=(const ShaperHandle&) = delete;
    ::Shaper* get() const { return shaper_; }

private:
    ShapeLibraryBinding& library_;
    ::Shaper* shaper_;
};

}  // namespace kvt
