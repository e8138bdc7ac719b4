#include "Engines.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kvt {

namespace {

template <class Function>
bool Bind(void* module, Function& slot, const char* name)
{
    slot = reinterpret_cast<Function>(dlsym(module, name));
    return slot != nullptr;
}

struct CloseDescriptor {
    void operator()(const int* descriptor) const { ::close(*descriptor); }
};

struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};

// Reads a regular file of 1 ... limit bytes whole; false otherwise.
bool ReadRegularFile(const std::string& path, long limit, std::unique_ptr<char, FreeBlock>& data, long& size)
{
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0)
        return false;
    const std::unique_ptr<const int, CloseDescriptor> closer(&descriptor);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0 ||
        status.st_size > limit)
        return false;
    size = long(status.st_size);
    data.reset(static_cast<char*>(std::malloc(size_t(size))));
    if (!data)
        return false;
    long done = 0;
    while (done < size) {
        const ssize_t read = ::read(descriptor, data.get() + done, size_t(size - done));
        if (read <= 0)
            return false;
        done += read;
    }
    return true;
}

}  // namespace

bool TextEngineBinding::LoadTextEngine(const std::string& path)
{
    UnloadTextEngine();
    module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module_)
        return false;
    path_ = path;
    const bool required =
        Bind(module_, getRecognizerInfo, "PSO_GetRecognizerInfo") &&
        Bind(module_, createRecognitionContext, "PSO_CreateRecognitionContext") &&
        Bind(module_, deleteRecognitionContext, "PSO_DeleteRecognitionContext") &&
        Bind(module_, startRecognitionSession, "PSO_StartRecognitionSession") &&
        Bind(module_, endRecognitionSession, "PSO_EndRecognitionSession") &&
        Bind(module_, addInkToRecSession, "PSO_AddInkToRecSession") &&
        Bind(module_, getNumAnswerBlocks, "PSO_GetNumAnswerBlocks") &&
        Bind(module_, getNumWordsInAnswerBlock, "PSO_GetNumWordsInAnswerBlock") &&
        Bind(module_, getWordFromAnswerBlock, "PSO_GetWordFromAnswerBlock") &&
        Bind(module_, getWordFromAnswerBlockW, "PSO_GetWordFromAnswerBlockW") &&
        Bind(module_, setExtraSessionParameters, "PSO_SetExtraSessionParameters") &&
        Bind(module_, getAnswerConfidence, "PSO_GetAnswerConfidence") &&
        Bind(module_, getRecWordBaseline, "PSO_GetRecWordBaseline") &&
        Bind(module_, getExtraAnswerData, "PSO_GetExtraAnswerData") &&
        Bind(module_, getAnswerLineInfo, "PSO_GetAnswerLineInfo");
    if (!required) {
        UnloadTextEngine();
        return false;
    }
    Bind(module_, getAnsBlockLowLevelInfo, "PSO_GetAnsBlockLowLevelInfo");
    Bind(module_, addLexGenerator, "PSO_AddLexGeneratorToRecContext");
    recognitionContext = createRecognitionContext();
    if (recognitionContext == 0) {
        UnloadTextEngine();
        return false;
    }
    ready_ = true;
    return true;
}

void TextEngineBinding::UnloadTextEngine()
{
    if (recognitionContext != 0 && deleteRecognitionContext)
        deleteRecognitionContext(recognitionContext);
    if (module_)
        dlclose(module_);
    static_cast<TextEngineEntryPoints&>(*this) = TextEngineEntryPoints{};
    module_ = nullptr;
    path_.clear();
    ready_ = false;
}

bool TextEngineBinding::LoadLexiconData(const std::string& path)
{
    if (recognitionContext == 0 || !addLexGenerator)
        return false;
    std::unique_ptr<char, FreeBlock> data;
    long size = 0;
    if (!ReadRegularFile(path, kMaxLexiconSize, data, size))
        return false;
    return addLexGenerator(recognitionContext, data.get(), int32_t(size)) == 0;
}

bool ShapeLibraryBinding::LoadShapeLibrary(const std::string& path)
{
    UnloadShapeLibrary();
    module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module_)
        return false;
    path_ = path;
    const bool all =
        Bind(module_, setShaperProperty, "SetShaperProperty") && Bind(module_, initShaper, "InitShaper") &&
        Bind(module_, destroyShaper, "DestroyShaper") && Bind(module_, finalizeShapes, "FinalizeShapes") &&
        Bind(module_, finalizeShapesEx, "FinalizeShapesEx") && Bind(module_, resetShaper, "ResetShaper") &&
        Bind(module_, addStroke2Shaper, "AddStroke2Shaper") &&
        Bind(module_, addStroke2ShaperEx, "AddStroke2ShaperEx") &&
        Bind(module_, getShapedStrokesNum, "GetShapedStrokesNum") && Bind(module_, getShapeNum, "GetShapeNum") &&
        Bind(module_, getShapeAt, "GetShapeAt") && Bind(module_, getShapeAnswerNum, "GetShapeAnswerNum") &&
        Bind(module_, getShapeAnswerAt, "GetShapeAnswerAt") && Bind(module_, clearShapeAnswer, "ClearShapeAnswer") &&
        Bind(module_, getShaperVerNumber, "GetShaperVerNumber") &&
        Bind(module_, strokeToShapeAnswer, "StrokeToShapeAnswer") && Bind(module_, copyVSAnswer, "CopyVSAnswer") &&
        Bind(module_, getTable, "GetTable") && Bind(module_, getStrokeTable, "GetStrokeTable") &&
        Bind(module_, setTableCellXML, "SetTableCellXML") && Bind(module_, generateTablesXML, "GenerateTablesXML") &&
        Bind(module_, setXMLforShapeAnswer, "SetXMLforShapeAnswer") &&
        Bind(module_, getFinishedShapeNum, "GetFinishedShapeNum") &&
        Bind(module_, getFinishedShapeAt, "GetFinishedShapeAt") &&
        Bind(module_, isShapeFinishedEntry, "isShapeFinished") && Bind(module_, applyVellAlign, "ApplyVellAlign") &&
        Bind(module_, createShapeAnswerAt, "CreateShapeAnswerAt") &&
        Bind(module_, clearShaperOutput, "ClearShaperOutput") &&
        Bind(module_, destroyShapeAnswer, "DestroyShapeAnswer");
    if (!all) {
        UnloadShapeLibrary();
        return false;
    }
    ready_ = true;
    return true;
}

void ShapeLibraryBinding::UnloadShapeLibrary()
{
    if (module_)
        dlclose(module_);
    static_cast<ShapeLibraryEntryPoints&>(*this) = ShapeLibraryEntryPoints{};
    module_ = nullptr;
    path_.clear();
    ready_ = false;
}

}  // namespace kvt
