// Open, save, alert, font and colour panels over Qt's dialogs.
#include "platform/Panels.h"

#include "platform/FontStyles.h"
#include "platform/SharedService.h"
#include "platform/StandardCommands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

namespace platform {

PanelService::~PanelService() = default;

PanelService& PanelService::shared() { return SharedService<PanelService, QtPanelService>(); }

void PanelService::setShared(std::shared_ptr<PanelService> service) {
    SharedServiceSlot<PanelService>() = std::move(service);
}

// The subclass's openPanel does the asking, and an empty list counts as a cancel. Without multiple
// selection only the first path is kept, even when the answer held several (a scripted answer
// can).
std::optional<QStringList> PanelService::runOpenPanel(const OpenPanelRequest& request) {
    std::optional<QStringList> paths = openPanel(request);
    if (!paths || paths->isEmpty()) return std::nullopt;
    if (!request.allowsMultipleSelection && paths->size() > 1) *paths = QStringList{paths->first()};
    return paths;
}

// An empty path counts as a cancel. Otherwise the first allowed type is appended when the name
// ends in none of them, e.g. "Report" with {"png", "jpg"} becomes "Report.png".
std::optional<QString> PanelService::runSavePanel(const SavePanelRequest& request) {
    std::optional<QString> path = savePanel(request);
    if (!path || path->isEmpty()) return std::nullopt;
    return ForceExtension(*path, request.allowedFileTypes);
}

int PanelService::runAlert(const AlertRequest& request) {
    AlertRequest asked = request;
    // Filling in "OK" means alert() always sees at least one button, so the fallback below is
    // never -1.
    if (asked.buttons.isEmpty()) asked.buttons = QStringList{QStringLiteral("OK")};
    const int index = alert(asked);
    // An index outside the buttons falls back to the last one, e.g. buttons {"Save", "Cancel"} and
    // an answer of -1 give 1.
    if (index < 0 || index >= asked.buttons.size())
        return static_cast<int>(asked.buttons.size()) - 1;
    return index;
}

QString ForceExtension(const QString& path, const QStringList& allowedFileTypes) {
    if (allowedFileTypes.isEmpty() || path.isEmpty()) return path;
    // Only the file name is matched, case-insensitively: "photo.PNG" with {"png"} is returned as
    // it is.
    const QString name = QFileInfo(path).fileName();
    for (const QString& type : allowedFileTypes) {
        if (!type.isEmpty() && name.size() > type.size() &&
            name.endsWith(QLatin1Char('.') + type, Qt::CaseInsensitive))
            return path;
    }
    QString forced = path;
    // A path already ending in a dot gets no second one: "draft." with {"png"} becomes
    // "draft.png".
    if (!forced.endsWith(QLatin1Char('.'))) forced += QLatin1Char('.');
    return forced + allowedFileTypes.first();
}

bool IsPassedOver(const QString& fileName, const QStringList& extensions) {
    // QFileInfo::suffix is the part after the last dot, so "archive.tar.GZ" is passed over for
    // {"gz"}. A name without a dot never is.
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.isEmpty()) return false;
    for (const QString& ext : extensions)
        if (suffix.compare(ext, Qt::CaseInsensitive) == 0) return true;
    return false;
}

namespace {

// Hides the files with passed-over extensions from a file dialog's views.
class PassOverModel : public QSortFilterProxyModel {
public:
    PassOverModel(QStringList extensions, QObject* parent)
        : QSortFilterProxyModel(parent), m_extensions(std::move(extensions)) {}

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        // A source model other than a file system model is left unfiltered.
        if (files == nullptr) return true;
        const QModelIndex index = files->index(row, 0, parent);
        // Folders stay listed whatever their names, so the user can still move through them.
        if (files->isDir(index)) return true;
        return !IsPassedOver(files->fileName(index), m_extensions);
    }

private:
    QStringList m_extensions;
};

void ShowOn(QDialog& dialog, QWidget* window) {
    // The dialog was built with the window as its parent, so window-modal blocks only that window.
    // Without a window, exec() shows it application-modal.
    if (window != nullptr) dialog.setWindowModality(Qt::WindowModal);
}

}  // namespace

// The two panels live on between calls. QPointer reads null once a panel has been destroyed, which
// is what the lazy creation below tests. The callbacks are replaced on each call that shows or
// prepares a panel.
struct QtPanelService::Panels {
    QPointer<QDialog> fontPanel;
    QPointer<QFontDialog> fontChooser;
    QPointer<QColorDialog> colorPanel;
    std::function<void(const QFont&)> changeFont;
    std::function<void(const QColor&)> changeColor;
    // The font the panel converts (the text's, exact size and all) and what
    // the panel shows of it.
    QFont font;
    QFont shown;

    void showFont(const QFont& f) {
        font = f;
        // Blocking signals keeps this programmatic change from reaching currentFontChanged, which
        // would convert it and send it back to changeFont.
        const QSignalBlocker quiet(fontChooser.data());
        fontChooser->setCurrentFont(FontAsNamed(f));
        // The chooser may show the font differently from the text's own font, e.g. rounded to a
        // whole point size. convert compares the user's choice against this, not against font.
        shown = fontChooser->currentFont();
    }
    // The panel's choice applied to the font: only what the user changed
    // there changes (a family keeps the style where it has it, and the size).
    QFont convert(const QFont& chosen) const {
        QString style = chosen.styleName();
        QFont like = font;  // size and effects
        // Example: the text is in a bold 13.5 pt face and the user picks another family.
        // ClosestStyle picks the style for the new family, and the size and effects still come
        // from font.
        if (chosen.family() != shown.family()) {
            style = ClosestStyle(chosen.family(), font);
        } else if (style == shown.styleName() && chosen.pointSize() != shown.pointSize()) {
            like = QFont();
            like.setPointSizeF(chosen.pointSizeF());
        }
        // Underline and strike-out are always taken from the panel.
        like.setUnderline(chosen.underline());
        like.setStrikeOut(chosen.strikeOut());
        return FontOfStyle(chosen.family(), style, like);
    }
};

QtPanelService::QtPanelService() : m_panels(std::make_unique<Panels>()) {}

QtPanelService::~QtPanelService() {
    // Top-level widgets outlive the application object only as leftovers at
    // exit: delete them only while it is there.
    if (QCoreApplication::instance() != nullptr) {
        // The panels are parentless top-level widgets, so nothing else deletes them. data() is
        // null for a panel never made or already gone, and deleting null does nothing.
        delete m_panels->fontPanel.data();
        delete m_panels->colorPanel.data();
    }
}

QWidget* QtPanelService::fontPanel() const { return m_panels->fontPanel.data(); }
QWidget* QtPanelService::colorPanel() const { return m_panels->colorPanel.data(); }

std::optional<QStringList> QtPanelService::openPanel(const OpenPanelRequest& request) {
    QFileDialog dialog(request.window, request.title, request.directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Folders only when files cannot be chosen. A request allowing both gets file modes, so it
    // chooses files.
    if (request.canChooseDirectories && !request.canChooseFiles) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog.setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                           : QFileDialog::ExistingFile);
    }
    if (!request.prompt.isEmpty()) dialog.setLabelText(QFileDialog::Accept, request.prompt);
    if (!request.passedOverExtensions.isEmpty()) {
        // Only Qt's own dialog can leave files out.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        // The proxy is a child of the dialog and goes away with it.
        dialog.setProxyModel(new PassOverModel(request.passedOverExtensions, &dialog));
    }
    ShowOn(dialog, request.window);
    // Anything other than Accept, closing the dialog included, is a cancel.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.selectedFiles();
}

std::optional<QString> QtPanelService::savePanel(const SavePanelRequest& request) {
    QFileDialog dialog(request.window, request.title, request.directory);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.prompt.isEmpty()) dialog.setLabelText(QFileDialog::Accept, request.prompt);
    if (!request.allowedFileTypes.isEmpty()) {
        QStringList patterns;
        for (const QString& type : request.allowedFileTypes)
            patterns << QStringLiteral("*.") + type;
        // Example: {"png", "jpg"} gives the filter "PNG (*.png *.jpg)".
        dialog.setNameFilter(request.allowedFileTypes.first().toUpper() + QStringLiteral(" (") +
                             patterns.join(u' ') + QLatin1Char(')'));
        // The dialog appends this suffix to a typed name that has none.
        dialog.setDefaultSuffix(request.allowedFileTypes.first());
    }
    if (!request.nameFieldValue.isEmpty()) dialog.selectFile(request.nameFieldValue);
    ShowOn(dialog, request.window);
    // The loop shows the dialog again when the user declines to replace an existing file.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty()) return std::nullopt;
        // The dialog asked about replacing the name as typed; a name that gets
        // its extension added here is asked about now.
        const QString forced = ForceExtension(files.first(), request.allowedFileTypes);
        // The unforced path is returned; runSavePanel adds the extension afterwards. A path that
        // needed no extension was already confirmed by the dialog itself.
        if (forced == files.first() || !QFileInfo::exists(forced)) return files.first();
        const QMessageBox::StandardButton answer =
            QMessageBox::warning(&dialog, request.title,
                                 QStringLiteral("“%1” already exists. Do you want to replace it?")
                                     .arg(QFileInfo(forced).fileName()),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // "No" (the default) falls through to show the dialog again.
        if (answer == QMessageBox::Yes) return files.first();
    }
}

int QtPanelService::alert(const AlertRequest& request) {
    QMessageBox box(request.window);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(request.title);
    box.setText(request.text);
    box.setInformativeText(request.informativeText);
    QList<QAbstractButton*> buttons;
    QAbstractButton* escape = nullptr;
    for (qsizetype i = 0; i < request.buttons.size(); ++i) {
        const QString& label = request.buttons[i];
        // Any label reading "Cancel" in any case gets the reject role and becomes the Escape
        // button. The first button is the accepted default, and the others are action buttons.
        const bool cancel = label.compare(QLatin1String("Cancel"), Qt::CaseInsensitive) == 0;
        QMessageBox::ButtonRole role =
            cancel ? QMessageBox::RejectRole
                   : (i == 0 ? QMessageBox::AcceptRole : QMessageBox::ActionRole);
        QPushButton* button = box.addButton(label, role);
        if (i == 0) box.setDefaultButton(button);
        if (cancel) escape = button;
        buttons << button;
    }
    if (escape != nullptr) box.setEscapeButton(escape);
    box.exec();
    // clickedButton() is looked up among the added buttons. When none of them matches, the Cancel
    // button's index is returned, else the last button's, e.g. 1 for {"Save", "Don't Save"}.
    const int index = static_cast<int>(buttons.indexOf(box.clickedButton()));
    if (index >= 0) return index;
    return escape != nullptr ? static_cast<int>(buttons.indexOf(escape))
                             : static_cast<int>(buttons.size()) - 1;
}

void QtPanelService::orderFrontFontPanel(const QFont& font,
                                         std::function<void(const QFont&)> changeFont) {
    Panels& p = *m_panels;
    // The panel is built once: a parentless tool window with an embedded font chooser, its own
    // buttons off, and a button opening the colour panel.
    if (!p.fontPanel) {
        auto* panel = new QDialog(nullptr, Qt::Tool);
        panel->setWindowTitle(QStringLiteral("Fonts"));
        auto* layout = new QVBoxLayout(panel);
        auto* chooser = new QFontDialog(panel);
        chooser->setWindowFlags(Qt::Widget);
        chooser->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
        layout->addWidget(chooser);
        // The font panel's own way to the text colour.
        auto* colorButton = new QPushButton(QStringLiteral("Text Color…"), panel);
        layout->addWidget(colorButton, 0, Qt::AlignLeft);
        QObject::connect(colorButton, &QPushButton::clicked, panel,
                         [this] { orderFrontColorPanel(); });
        // Each change is converted against the last font shown, then shown again so that the next
        // change builds on it. showFont blocks signals, so this does not fire again.
        QObject::connect(chooser, &QFontDialog::currentFontChanged, panel, [this](const QFont& f) {
            Panels& panels = *m_panels;
            const QFont converted = panels.convert(f);
            panels.showFont(converted);
            if (panels.changeFont) panels.changeFont(converted);
        });
        AddCloseWindowCommand(panel);
        p.fontPanel = panel;
        p.fontChooser = chooser;
    }
    // Each call replaces the receiver, so later changes go only to the latest caller.
    p.changeFont = std::move(changeFont);
    p.showFont(font);
    MakeKeyAndOrderFront(p.fontPanel);
}

void QtPanelService::setColorPanel(const QColor& color, const QString& title,
                                   std::function<void(const QColor&)> changeColor) {
    Panels& p = *m_panels;
    if (!p.colorPanel) {
        auto* panel = new QColorDialog(nullptr);
        panel->setOptions(QColorDialog::NoButtons | QColorDialog::ShowAlphaChannel |
                          QColorDialog::DontUseNativeDialog);
        // The connection reads the callback when a colour is picked, so one set later by another
        // setColorPanel call takes effect without reconnecting.
        QObject::connect(panel, &QColorDialog::currentColorChanged, panel, [this](const QColor& c) {
            if (m_panels->changeColor) m_panels->changeColor(c);
        });
        AddCloseWindowCommand(panel);
        p.colorPanel = panel;
    }
    p.changeColor = std::move(changeColor);
    p.colorPanel->setWindowTitle(title);
    // Signals are blocked so that preparing the panel does not report its own colour back to
    // changeColor.
    const QSignalBlocker quiet(p.colorPanel.data());
    p.colorPanel->setCurrentColor(color);
}

void QtPanelService::orderFrontColorPanel() {
    // A panel never prepared is made white with no receiver; picks go nowhere until setColorPanel
    // is called.
    if (!m_panels->colorPanel) setColorPanel(QColor(Qt::white), QString(), {});
    MakeKeyAndOrderFront(m_panels->colorPanel);
}

void BeginSheet(QWidget* sheet, QWidget* window) {
    if (sheet == nullptr) return;
    if (window != nullptr) {
        // The sheet attaches to the top-level window even when a child widget is passed.
        window = window->window();
        if (sheet->parentWidget() != window)
            sheet->setParent(window, (sheet->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
        sheet->setWindowModality(Qt::WindowModal);
        const QRect frame = window->geometry();
        // Centred horizontally on the window's top edge, e.g. a 400-wide sheet over a window at x
        // 100 and 800 wide goes to x 300.
        sheet->move(frame.x() + (frame.width() - sheet->width()) / 2, frame.y());
    }
    MakeKeyAndOrderFront(sheet);
}

void EndSheet(QWidget* sheet) {
    if (sheet != nullptr) sheet->hide();
}

void MakeKeyAndOrderFront(QWidget* window) {
    if (window == nullptr) return;
    // The window is shown before it is raised and activated.
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace platform
