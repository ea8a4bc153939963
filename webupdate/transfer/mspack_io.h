// File access for libmspack.
//
// libmspack's own system reports damaged input on the terminal; ours is the
// same stdio access without the messages, since the caller reports failures
// itself. One shared, stateless instance.
#pragma once

struct mspack_system;

namespace spisotek::webupdate::transfer {

// File access for libmspack through stdio, like its built-in one but silent: damaged input is
// the caller's to report, never a line on the terminal.
mspack_system* QuietMspackSystem();

}  // namespace spisotek::webupdate::transfer
