#pragma once
// The waveform of an audio attachment: the audio is decoded on a worker
// thread, converted to mono 8000 Hz float samples and averaged into the
// requested number of values, which go back to the requester's callback.

#include "platform/String.h"
#include "platform/Types.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVIOContext;

// Called on the worker thread: an owner that has a window posts the result
// to its own thread before touching it.
class IAudioWaveInfoGenerateCallback {
public:
    virtual ~IAudioWaveInfoGenerateCallback() = default;
    virtual void OnAudioWaveInfoGenerated(const CString& id, const std::vector<float>& values, bool success) = 0;
};

// One request's decoding: the file's bytes, the demuxer over them and the
// decoder of its audio stream.
class CAudioResampleHelper {
public:
    CAudioResampleHelper(std::vector<BYTE> bytes, int valuesWanted);
    ~CAudioResampleHelper();
    CAudioResampleHelper(const CAudioResampleHelper&) = delete;
    CAudioResampleHelper& operator=(const CAudioResampleHelper&) = delete;

    bool Open();
    // The averages of the decoded samples; true when there is at least one.
    bool Generate(std::vector<float>& values);

private:
    static int ReadPacket(void* opaque, uint8_t* buffer, int size);
    static int64_t Seek(void* opaque, int64_t offset, int whence);

    std::vector<BYTE> m_bytes;
    int64_t m_position = 0;
    const int m_valuesWanted;
    AVFormatContext* m_format = nullptr;
    AVIOContext* m_io = nullptr;
    AVCodecContext* m_decoder = nullptr;
    int m_streamIndex = -1;
    int64_t m_durationSeconds = 0;
};

class CAudioWaveInfoGenerateController {
public:
    CAudioWaveInfoGenerateController();
    // Waits a bounded time for the workers still decoding.
    ~CAudioWaveInfoGenerateController();
    CAudioWaveInfoGenerateController(const CAudioWaveInfoGenerateController&) = delete;
    CAudioWaveInfoGenerateController& operator=(const CAudioWaveInfoGenerateController&) = delete;

    static CAudioWaveInfoGenerateController& Instance();

    // Starts decoding a copy of `bytes`; the callback is called when its
    // owner still exists.
    bool Generate(const BYTE* bytes, size_t size, const CString& id, int valuesWanted,
                  std::weak_ptr<IAudioWaveInfoGenerateCallback> owner);

private:
    struct Workers {
        std::mutex mutex;
        std::condition_variable done;
        int running = 0;
    };
    std::shared_ptr<Workers> m_workers = std::make_shared<Workers>();
};
