// The scan of plain MPEG files (program streams or video elementary
// streams): one title whose cells are the files, with the frame rate,
// picture counts, durations and the audio and subpicture tracks met.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "AudioDispatch.h"
#include "nav/DVDReader.h"
#include "nav/TitleList.h"

namespace dvd {

struct ScanResult {
    double frameRate = 0.0;         // of the first file, film-corrected
    std::vector<int64_t> pictures;  // per file
    bool mpeg2 = false;
};

class MpegScan {
public:
    // Builds a one-title list in *list from the files; false (list empty,
    // reason in LastError()) when a file cannot be read or holds no
    // sequence header or no picture.
    bool MPEG2DecScanFiles(const std::vector<std::string>& files, int reserve, int readMode,
                           bool detectPulldown, bool forceFilm, bool report, TitleList* list);

    void SetProgressCallbacks(ProgressCallbacks cbs) { m_progress = std::move(cbs); }
    void SetTickCallback(std::function<void()> cb) { m_tick = std::move(cb); }
    void SetMessageCallback(MessageCallback cb) { m_message = std::move(cb); }
    void SetMpegAudioDescriber(std::function<std::string(const uint8_t*, size_t)> d) {
        m_describe = std::move(d);
    }
    void Cancel() { m_cancel = true; }

    const ScanResult& Result() const { return m_result; }
    const std::string& LastError() const { return m_error; }

private:
    bool ScanFile(size_t index, const std::vector<std::string>& files, int readMode,
                  bool detectPulldown, bool forceFilm, bool report, DVDTitleInfo* title,
                  int64_t* pictures);
    bool Fail(const std::string& text, TitleList* list);

    ProgressCallbacks m_progress;
    std::function<void()> m_tick;
    MessageCallback m_message;
    std::function<std::string(const uint8_t*, size_t)> m_describe;
    std::atomic<bool> m_cancel{
        false};  // set by Cancel() from any thread, read by the reading thread
    ScanResult m_result;
    std::string m_error;
    void* m_handle = nullptr;
};

}  // namespace dvd
