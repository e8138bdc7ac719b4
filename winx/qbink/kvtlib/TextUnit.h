#pragma once
// A recognised word of a text group: its strokes, up to 16 readings from
// the handwriting text engine, its confidence, its baseline box, its style
// marks and the geometry the layout stage measures lines with.

#include "Units.h"

namespace kvt {

class TextEngineBinding;

struct ReadingPoint {
    int32_t x = 0;
    int32_t y = 0;
};

struct WordReading {
    int32_t weight = 0;
    uint16_t text[86] = {};
    uint16_t characterCount = 0;
    int32_t strokeCount = 0;
    int32_t strokes[128] = {};
};

// Left, right, top and bottom at each end, height and mean stroke index.
struct WordGeometry {
    int32_t left = 0;
    int32_t right = 0;
    int32_t topLeft = 0;
    int32_t bottomLeft = 0;
    int32_t topRight = 0;
    int32_t bottomRight = 0;
    int32_t height = 0;
    int32_t meanStroke = 0;
};

// Where the engine's stroke numbers of one session lead: numbers 0 to n - 1
// map to session stroke indexes; the buffer receives the numbers.
struct FedStrokes {
    int32_t count = 0;
    int32_t* numbers = nullptr;
    const int32_t* map = nullptr;
};

class CTextUnit : public CKVTUnit {
public:
    enum Style : int32_t { kUnderlined = 0x1, kStruck = 0x2, kBold = 0x4 };
    static constexpr int32_t kMaxReadings = 16;
    static constexpr int32_t kMaxCharacters = 10;
    static constexpr int32_t kMaxCharacterStrokes = 4096;

    explicit CTextUnit(CKVTSession* session);
    ~CTextUnit() override;

    std::unique_ptr<CKVTUnit> Clone() const override;
    void Reset() override { Clear(); }
    void Clear() override;
    int32_t Recognise() override { return 0; }
    int32_t WriteXml(CCharArray& answer, int32_t offset) override;

    // Fills the word from one answer block of the engine's current session;
    // false with the library's last error set. Points are relative to the
    // origin the strokes were fed with.
    bool ReadAnswerBlock(int32_t block, const TextEngineBinding& engine, const FedStrokes& fed, int32_t x0, int32_t y0);
    bool ComputeGeometry();
    bool IsBulletMark(int64_t lineHeight) const;
    // Rounded mean pen width of the word's strokes; -1 without strokes.
    int32_t MeanStrokeWidth() const;

    int16_t confidence = 0;
    ReadingPoint baseline[4];
    int16_t readingCount = 0;
    WordReading readings[kMaxReadings];
    WordGeometry geometry;
    CDataArr<int32_t> characterStrokes[kMaxCharacters];

    // The first reading's text, up to its terminator.
    int32_t TextLength(int32_t reading) const;
    // Puts the given text into a reading (cut to its room).
    void SetReadingText(int32_t reading, const char* text);
};

}  // namespace kvt
