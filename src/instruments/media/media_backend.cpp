/*
 * Holds one program-wide factory for playback backends, which a caller can swap while keeping the
 * previous one; creating a backend without one gives nullptr.
 */
#include "instruments/media/media_backend.h"

namespace mx {

namespace {

MediaBackendFactory& factory()
{
    static MediaBackendFactory f;
    return f;
}

} // namespace

MediaBackendFactory SetMediaBackendFactory(MediaBackendFactory f)
{
    MediaBackendFactory previous = std::move(factory());
    factory() = std::move(f);
    return previous;
}

std::unique_ptr<IMediaBackend> CreateMediaBackend(QWidget* owner)
{
    return factory() ? factory()(owner) : nullptr;
}

} // namespace mx
