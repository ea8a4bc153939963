// The update engine's own what's-new and licence dialogs, and the modal page
// dialog of the `htmldlg` action. Each is built by a function so that the
// host runs it modally and tests can look at it first.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "webupdate/update_host.h"

namespace spisotek::webupdate::qt {

// 400 x 400, centred: the text read-only, word-wrapped, scrolling vertically,
// at (10, 10) and as large as the client area less 20 wide and 60 high; OK
// and Cancel (what's new) or OK and the two choices, not accepting chosen at
// first (licence). Objects are named "text", "ok", "cancel", "accept" and
// "notAccept". Accepted: a what's-new dialog closed with OK; a licence
// dialog closed with the accepting choice chosen.
std::unique_ptr<QDialog> MakeWhatsNewDialog(const TextDialogTexts& texts,
                                            const std::vector<std::string>& lines, QWidget* parent);
std::unique_ptr<QDialog> MakeLicenseDialog(const TextDialogTexts& texts,
                                           const std::vector<std::string>& lines, QWidget* parent);
// Whether a licence dialog made above ended with its accepting choice.
bool LicenseAccepted(const QDialog& dialog);

// The page (Windows-1250 HTML) in a viewer ("page") that follows no link and
// loads no picture or other resource, with a close button.
std::unique_ptr<QDialog> MakePageDialog(const std::string& address, const std::string& page,
                                        QWidget* parent);

}  // namespace spisotek::webupdate::qt
