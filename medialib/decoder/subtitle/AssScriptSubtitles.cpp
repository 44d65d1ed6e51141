// Loading and rendering an ASS/SSA script.
#include "decoder/subtitle/AssScriptSubtitles.h"

#include <cstdio>

#include "FileDecoderImplASS.h"
#include "MediaDiagnostics.h"

namespace filedecoder {

int AssScriptSubtitles::Open(const char* szPath, int iWidth, int iHeight) {
    // libass is set up for the output size before the file is read; a failure there opens nothing.
    if (m_libass.Setup(iWidth, iHeight) < 0) return -1;
    // A missing or shorter file leaves the unread bytes at this fill, and the code page is chosen
    // from them as they stand.
    unsigned char bom[4] = {0x7F, 0x7F, 0x7F, 0x7F};
    if (FILE* fp = std::fopen(szPath, "rb")) {
        size_t n = std::fread(bom, 1, 4, fp);
        (void)n;
        std::fclose(fp);
    }
    const char* szCodePage = AssCodePageFromBom(bom);
    // The casts only fit the non-const parameters of ass_read_file.
    m_track.reset(ass_read_file(m_libass.Library(), const_cast<char*>(szPath),
                                const_cast<char*>(szCodePage)));
    if (!m_track) {
        MediaDiagnostic("track init failed!\n");
        return -1;
    }
    return 0;
}

void AssScriptSubtitles::Show(const SCanvas& canvas, double t, const AVFrame*, const char*) {
    if (!m_track) return;
    // Seconds become whole milliseconds, truncated: 12.3456 gives 12345.
    BlendAssImages(canvas, m_libass.Render(m_track.get(), static_cast<long long>(t * 1000.0),
                                           canvas.iWidth, canvas.iHeight));
}

}  // namespace filedecoder
