/*
 * Opens an address with QDesktopServices: a link IsOpenableLink accepts must also parse as a
 * strict, valid URL, and otherwise only an address starting with '/' opens, as a local file.
 */
#include "DesktopLinkOpener.h"

#include <QDesktopServices>
#include <QUrl>

#include "CBrandingData.h"

bool DesktopLinkOpener::Open(const std::string& address) {
    if (IsOpenableLink(address)) {
        const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
        return url.isValid() && QDesktopServices::openUrl(url);
    }
    if (!address.empty() && address.front() == '/')
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(address)));
    return false;
}
