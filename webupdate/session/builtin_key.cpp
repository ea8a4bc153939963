/*
 * Returns the build-defined SPISOTEK_PUBLIC_KEY literal as a view.
 */
#include "webupdate/session/builtin_key.h"

namespace spisotek::webupdate::session {

std::string_view BuiltInPublicKey() {
    return SPISOTEK_PUBLIC_KEY;
}

}  // namespace spisotek::webupdate::session
