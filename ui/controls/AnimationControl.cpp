/*
 * Plays a GIF from the resource library in a label. PlayOnce replaces the previous movie and
 * starts the new one, and OnFrameChanged pauses it at the end. Pausing, here and in Stop, keeps
 * the current frame.
 */
#include "AnimationControl.h"

#include "ResourceItems.h"

CAnimationControl::CAnimationControl(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    setScaledContents(true);
}

CAnimationControl::~CAnimationControl() { Stop(); }

bool CAnimationControl::PlayOnce(int number) {
    Stop();
    clear();
    // Destroyed before m_bytes is replaced below, because the old movie reads from that buffer.
    m_movie.reset();
    m_number = number;
    auto bytes = std::make_unique<QBuffer>();
    bytes->setData(ResourceBytes(ResourceKind::Animation, number));
    if (bytes->data().isEmpty() || !bytes->open(QIODevice::ReadOnly)) return false;
    auto movie = std::make_unique<QMovie>(bytes.get(), QByteArray("GIF"));
    if (!movie->isValid()) return false;
    m_bytes = std::move(bytes);
    m_movie = std::move(movie);
    connect(m_movie.get(), &QMovie::frameChanged, this, &CAnimationControl::OnFrameChanged);
    setMovie(m_movie.get());
    m_movie->start();
    return true;
}

// Some animations carry their own loop count; the control plays each once.
void CAnimationControl::OnFrameChanged(int frame) {
    // A frameCount of 0 means the length is unknown; with 10 frames, frame 9 pauses.
    if (m_movie && m_movie->frameCount() > 0 && frame >= m_movie->frameCount() - 1) {
        m_movie->setPaused(true);
    }
}

void CAnimationControl::Stop() {
    if (m_movie && m_movie->state() == QMovie::Running) m_movie->setPaused(true);
}
