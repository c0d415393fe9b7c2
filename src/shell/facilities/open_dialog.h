// The dialog facility: the native open dialog the site may call ("dialog:open"). There is no
// save dialog and no message box for the site.
#pragma once

#include "shell/window/app.h"

namespace orvanel::shell {

Facility dialog_facility();

}  // namespace orvanel::shell
