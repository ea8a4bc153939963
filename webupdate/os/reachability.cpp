/*
 * Answers whether the system is online from Qt's network information, loading a reachability
 * backend on first use.
 */
#include "webupdate/os/reachability.h"

#include <QCoreApplication>
#include <QNetworkInformation>

namespace spisotek::webupdate::os {

QtReachability& QtReachability::Instance() {
    static QtReachability instance;
    return instance;
}

bool QtReachability::Online() {
    // Without an application object or a loadable backend the answer is online; only the
    // Disconnected state counts as offline.
    if (QCoreApplication::instance() == nullptr) {
        return true;
    }
    if (QNetworkInformation::instance() == nullptr &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        return true;
    }
    const QNetworkInformation* info = QNetworkInformation::instance();
    return info == nullptr ||
           info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

}  // namespace spisotek::webupdate::os
