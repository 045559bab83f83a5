#pragma once

#include "core/Prompt.h"

namespace lumaro {

// The program's Prompt: message boxes, input boxes and file dialogs in Portuguese.
// File dialogs are Qt's own (except on Windows, whose dialogs speak the system's language)
// and start in the work folder unless the request names an absolute folder or file.
class WidgetPrompt : public Prompt
{
public:
    Answer show(const Request& request) override;

    // Where a file dialog starts for a request's folder or file: an absolute path as it is;
    // an empty one is the work folder; a relative one is taken inside the work folder. The
    // work folder is created when missing.
    static QString startPath(const QString& requested);
};

} // namespace lumaro
