// Setting libass up and taking it down, and rendering a track.
#include "decoder/subtitle/LibassRenderer.h"

#include "FileDecoderImplASS.h"
#include "MediaDiagnostics.h"

namespace filedecoder {

int LibassRenderer::Setup(int iWidth, int iHeight) {
    // Once set up, the size given here is ignored; Render follows later frame sizes.
    if (m_library) return 0;
    // Held locally until both the library and the renderer exist, so a failure frees what was
    // made, leaves the members null, and the next call tries again.
    std::unique_ptr<ASS_Library, LibraryDone> library(ass_library_init());
    if (!library) {
        MediaDiagnostic("ass_library_init failed!\n");
        return -1;
    }
    ass_set_message_cb(library.get(), AssMessagePrinter, this);
    std::unique_ptr<ASS_Renderer, RendererDone> renderer(ass_renderer_init(library.get()));
    if (!renderer) {
        MediaDiagnostic("ass_renderer_init failed!\n");
        return -1;
    }
    m_iFrameW = iWidth;
    m_iFrameH = iHeight;
    ass_set_frame_size(renderer.get(), m_iFrameW, m_iFrameH);
    // libass renders nothing without a font provider.
    ass_set_fonts(renderer.get(), nullptr, m_strFontName.empty() ? nullptr : m_strFontName.c_str(),
                  ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
    // Only now do the members take ownership, which is why m_library being set means libass is
    // fully set up.
    m_library = std::move(library);
    m_renderer = std::move(renderer);
    return 0;
}

void LibassRenderer::TakeDown() {
    // The renderer is freed before the library it was made from.
    m_renderer.reset();
    m_library.reset();
}

ASS_Image* LibassRenderer::Render(ASS_Track* pTrack, long long ms, int iWidth, int iHeight) {
    if (Setup(iWidth, iHeight) < 0) return nullptr;
    // The frame size is passed to libass only when it changes.
    if (m_iFrameW != iWidth || m_iFrameH != iHeight) {
        m_iFrameW = iWidth;
        m_iFrameH = iHeight;
        ass_set_frame_size(m_renderer.get(), iWidth, iHeight);
    }
    int change = 0;
    return ass_render_frame(m_renderer.get(), pTrack, ms, &change);
}

}  // namespace filedecoder
