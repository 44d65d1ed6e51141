// The linked GIF size and the timing-mode switch.
#include "app/options/GIFOptionControls.h"

#include "app/SelectBox.h"
#include "platform/Images.h"
#include "platform/UserDefaults.h"

#include <QAbstractButton>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

using platform::UserDefaults;

namespace {

const QString kWidth = QStringLiteral("width");
const QString kHeight = QStringLiteral("height");
const QString kRelative = QStringLiteral("relative");

UserDefaults& Defaults() { return UserDefaults::standardUserDefaults(); }

// The integer at the start of the sender's text, or of the fallback's when
// the sender is no text field; 0 when it holds no number.
int64_t FieldInteger(QObject* sender, const QLineEdit* fallback) {
    const QLineEdit* field = qobject_cast<QLineEdit*>(sender);
    if (field == nullptr) field = fallback;
    return field != nullptr ? platform::IntegerValue(QVariant(field->text())) : 0;
}

// Truncation towards zero of a value that may not fit.
int64_t TruncatedSize(double value) {
    // NaN and infinities become 0.
    if (!std::isfinite(value)) return 0;
    // Clamping to the int range keeps the cast defined and matches updateWidthAndHeight's int
    // cast; for example, 1e12 becomes 2147483647.
    return static_cast<int64_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

}  // namespace

GIFOptionControls::GIFOptionControls(const OptionWidgets& widgets, std::function<bool()> playing,
                                     std::function<void()> refresh)
    : m_o(widgets), m_playing(std::move(playing)), m_refresh(std::move(refresh)) {}

void GIFOptionControls::updateLinkToggle() {
    if (!m_o.linkRelativeButton) return;
    // The icon and the checked state both follow the stored "relative" flag: link_break.png is
    // shown when it is on and text_link.png when it is off.
    const bool relative = Defaults().boolForKey(kRelative);
    const QImage image = platform::ImageNamed(relative ? QStringLiteral("link_break.png")
                                                       : QStringLiteral("text_link.png"));
    m_o.linkRelativeButton->setIcon(QIcon(QPixmap::fromImage(image)));
    m_o.linkRelativeButton->setChecked(relative);
}

void GIFOptionControls::linkRelativeToggle() {
    // The flag is flipped in the defaults first, so updateLinkToggle reads the new value.
    Defaults().setBoolForKey(!Defaults().boolForKey(kRelative), kRelative);
    updateLinkToggle();
}

void GIFOptionControls::optionWidthChanged(QObject* sender) {
    const int64_t w = FieldInteger(sender, m_o.widthTextField.data());
    UserDefaults& defaults = Defaults();
    // Linking applies only when a positive height is stored. The ratio comes from the old width
    // and height, before the new width is written. Example: with 400x300 stored, a new width of
    // 200 gives a ratio of 1.333 and a height of 150.
    if (defaults.boolForKey(kRelative) && defaults.integerForKey(kHeight) > 0) {
        const float ratio = defaults.floatForKey(kWidth) / defaults.floatForKey(kHeight);
        // Without a stored width there is no ratio to keep.
        if (ratio > 0 && std::isfinite(ratio))
            defaults.setIntegerForKey(TruncatedSize(w / ratio), kHeight);
    }
    // The width is written after the height so that the ratio above still saw the old width.
    defaults.setIntegerForKey(w, kWidth);
    updateWidthAndHeight();
}

void GIFOptionControls::optionHeightChanged(QObject* sender) {
    const int64_t h = FieldInteger(sender, m_o.heightTextField.data());
    UserDefaults& defaults = Defaults();
    if (defaults.boolForKey(kRelative) && defaults.integerForKey(kHeight) > 0) {
        // Example: with 400x300 stored, a new height of 150 gives a width of 150 * 1.333 = 200. A
        // stored width of 0 keeps the width at 0.
        const float width =
            static_cast<float>(h) * (defaults.floatForKey(kWidth) / defaults.floatForKey(kHeight));
        defaults.setIntegerForKey(TruncatedSize(width), kWidth);
    }
    // The height is written last for the same reason: the ratio must use the old height.
    defaults.setIntegerForKey(h, kHeight);
    updateWidthAndHeight();
}

void GIFOptionControls::updateWidthAndHeight() {
    const UserDefaults& defaults = Defaults();
    if (m_o.widthTextField)
        m_o.widthTextField->setText(
            QString::asprintf("%d", static_cast<int>(defaults.integerForKey(kWidth))));
    if (m_o.heightTextField)
        m_o.heightTextField->setText(
            QString::asprintf("%d", static_cast<int>(defaults.integerForKey(kHeight))));
}

void GIFOptionControls::selectBoxChanged(SelectBox* sender) {
    const int64_t index =
        sender != nullptr ? sender->index() : Defaults().integerForKey(QStringLiteral("custom"));
    // Index 0 selects frame-rate timing, which enables the slider and disables the count and delay
    // fields. Any other index does the reverse.
    const bool frameCount = index != 0;
    if (m_o.frameCountField) m_o.frameCountField->setEnabled(frameCount);
    if (m_o.frameDelayField) m_o.frameDelayField->setEnabled(frameCount);
    if (m_o.sliderFramerate) m_o.sliderFramerate->setEnabled(!frameCount);
    // The preview restarts only while a video is playing or paused, and only when both callbacks
    // were given.
    if (m_playing && m_playing() && m_refresh) m_refresh();
}
