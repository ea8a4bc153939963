// The one error type of the update wizard.
//
// Raised for "No WebUpdate component assigned" and when the wizard cannot
// use a folder or write a memo file; the text says which. Errors of the
// engine's own operations keep their own type.
#pragma once

#include <stdexcept>

namespace spisotek::wizard {

class WizardError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace spisotek::wizard
