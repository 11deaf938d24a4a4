#pragma once
// The info window: the start-up splash (title picture only) and the about box (picture, address, web link,
// OK).

#include <functional>

#include <QDialog>
#include <QUrl>

#include "platform/types.h"

class QLabel;
class QPushButton;

namespace mx {

class TInfoDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr TColor kSplashColor = 4562043; // window colour of the splash, made transparent

    explicit TInfoDlg(QWidget* parent = nullptr);

    // Loads the title picture; false when the file is missing or unreadable (the program's own picture shows).
    bool LoadPicture(const QString& path);
    // The program's own title picture.
    void SetOwnPicture();
    // Borderless, only the picture shows, outlined in FrameColor.
    void MakeSplash();
    bool IsSplash() const { return m_splash; }

    // The maker's home page: German for language 0, English otherwise.
    static QUrl HomePage(int language);

    TColor FrameColor = 16777215;
    // Opens a URL; replaceable (tests). Without it the desktop's default handler opens the page.
    std::function<void(const QUrl&)> OnOpenUrl;

    QLabel* Titel;
    QLabel* L_Adresse;
    QLabel* WebLabel;
    QPushButton* OKBtn;

    // Escape answers like OK (the button is both default and cancel).
    void reject() override { done(1); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openHomePage();
    bool m_splash = false;
};

} // namespace mx
