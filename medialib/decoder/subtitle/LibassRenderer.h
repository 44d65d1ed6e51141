// The decoder's libass library and renderer: set up once on first need, the
// frame size following the output pictures, taken down when the file closes.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <ass/ass.h>
}

namespace filedecoder {

class LibassRenderer {
public:
    LibassRenderer() = default;
    LibassRenderer(const LibassRenderer&) = delete;
    LibassRenderer& operator=(const LibassRenderer&) = delete;
    ~LibassRenderer() { TakeDown(); }

    // The default font family, used when libass is set up.
    void SetFontName(const std::string& strName) { m_strFontName = strName; }
    // Sets libass up for frames of this size, unless it is already. 0, or -1.
    int Setup(int iWidth, int iHeight);
    // Every track of this library must be freed before.
    void TakeDown();
    ASS_Library* Library() const { return m_library.get(); }
    // The images of the track at ms for a frame of this size (set up on
    // first need); null when there are none or libass does not set up.
    ASS_Image* Render(ASS_Track* pTrack, long long ms, int iWidth, int iHeight);

private:
    struct LibraryDone {
        void operator()(ASS_Library* p) const { ass_library_done(p); }
    };
    struct RendererDone {
        void operator()(ASS_Renderer* p) const { ass_renderer_done(p); }
    };

    std::unique_ptr<ASS_Library, LibraryDone> m_library;  // set while libass is set up
    std::unique_ptr<ASS_Renderer, RendererDone> m_renderer;
    std::string m_strFontName;
    int m_iFrameW = 0;
    int m_iFrameH = 0;
};

}  // namespace filedecoder
