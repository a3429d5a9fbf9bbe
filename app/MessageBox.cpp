// Fatal start-up messages: one line on standard error, then the message box,
// or the sink a tool installs in its place.
#include "app/MessageBox.h"

#include <SDL.h>
#include <cstdio>

namespace {
MessageSink messageSink = nullptr;
}

void showMessage(const char* caption, const char* text)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    if (messageSink)
        messageSink(caption, text);
    else
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}

MessageSink setMessageSink(MessageSink sink)
{
    MessageSink previous = messageSink;
    messageSink = sink;
    return previous;
}
