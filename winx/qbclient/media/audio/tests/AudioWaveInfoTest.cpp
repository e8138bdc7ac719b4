// The waveform of real audio files and the resampler behind it.

#include "platform/File.h"
#include "platform/Folders.h"
#include "qbclient/media/audio/AudioResampler.h"
#include "qbclient/media/audio/AudioWaveInfoGenerateController.h"
#include "testing/Programs.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <iterator>

namespace {

constexpr const char* kPluck = "/usr/lib/python3.11/test/audiodata/pluck-pcm16.wav";

std::vector<BYTE> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CWaveCollector : public IAudioWaveInfoGenerateCallback {
public:
    void OnAudioWaveInfoGenerated(const CString& id, const std::vector<float>& values, bool success) override
    {
        std::lock_guard lock(m_mutex);
        m_id = id;
        m_values = values;
        m_success = success;
        m_done = true;
        m_changed.notify_all();
    }
    bool Wait()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_done; });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    CString m_id;
    std::vector<float> m_values;
    bool m_success = false;
    bool m_done = false;
};

std::shared_ptr<CWaveCollector> Generate(const std::vector<BYTE>& bytes, int wanted)
{
    auto collector = std::make_shared<CWaveCollector>();
    EXPECT_TRUE(CAudioWaveInfoGenerateController::Instance().Generate(bytes.data(), bytes.size(), u"hash", wanted,
                                                                      collector));
    EXPECT_TRUE(collector->Wait());
    return collector;
}

TEST(AudioWaveInfoTest, ShortPluckGivesOneValuePerConvertedSample)
{
    const auto collector = Generate(ReadBytes(kPluck), 100);
    EXPECT_TRUE(collector->m_success);
    EXPECT_EQ(collector->m_id, u"hash");
    // 0.3 s at 8000 Hz, give or take the resampler's edges.
    EXPECT_NEAR(static_cast<double>(collector->m_values.size()), 2400.0, 30.0);
}

TEST(AudioWaveInfoTest, Mp3WithCoverArtStillGivesValues)
{
    const std::string folder = winx::ToNativePath(winx::GetCoralinkHome().GetString());
    const std::string cover = folder + "/cover.png";
    const std::string mp3 = folder + "/tagged.mp3";
    ASSERT_EQ(coralink::testing::RunProgram({CORALINK_FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i",
                                             "color=c=red:s=32x32", "-frames:v", "1", cover}),
              0);
    ASSERT_EQ(coralink::testing::RunProgram({CORALINK_FFMPEG, "-v", "error", "-y", "-f", "lavfi", "-i",
                                             "sine=frequency=300:duration=3", "-i", cover, "-map", "0", "-map", "1",
                                             "-c:a", "libmp3lame", "-c:v", "png", "-disposition:v", "attached_pic",
                                             "-id3v2_version", "3", mp3}),
              0);
    const auto collector = Generate(ReadBytes(mp3), 300);
    EXPECT_TRUE(collector->m_success);
    EXPECT_GE(collector->m_values.size(), 290u);
}

TEST(AudioWaveInfoTest, UnreadableDataFailsAndAGoneOwnerIsNotCalled)
{
    const auto collector = Generate(std::vector<BYTE>(1000, 0x5A), 10);
    EXPECT_FALSE(collector->m_success);
    EXPECT_TRUE(collector->m_values.empty());

    auto gone = std::make_shared<CWaveCollector>();
    const std::vector<BYTE> pluck = ReadBytes(kPluck);
    std::weak_ptr<IAudioWaveInfoGenerateCallback> weak = gone;
    gone.reset();
    EXPECT_TRUE(CAudioWaveInfoGenerateController::Instance().Generate(pluck.data(), pluck.size(), u"x", 10, weak));
}

TEST(AudioResamplerTest, ConvertsStereoSixteenBitToMonoFloatAndKnowsItsFormat)
{
    CAudioResampler resampler;
    uint8_t** out = nullptr;
    int count = 0;
    int64_t delay = 0;
    EXPECT_FALSE(resampler.Convert(&out, &count, &delay, nullptr, 0));
    ASSERT_TRUE(resampler.Init(2, 48000, 1, 1, 16000, 1));
    EXPECT_TRUE(resampler.IsSameFormat(2, 48000, 1, 1, 16000, 1));
    EXPECT_FALSE(resampler.IsSameFormat(1, 48000, 1, 1, 16000, 1));
    std::vector<int16_t> stereo(2 * 4800, 1000);
    const uint8_t* planes[] = {reinterpret_cast<const uint8_t*>(stereo.data())};
    ASSERT_TRUE(resampler.Convert(&out, &count, &delay, planes, 4800));
    EXPECT_NEAR(count, 1600, 40);
    EXPECT_FALSE(resampler.Init(0, 48000, 1, 1, 16000, 1));
}

}  // namespace
