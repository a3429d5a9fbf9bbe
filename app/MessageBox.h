// Fatal start-up failures: a modal message box with no owner window and an OK
// button, captioned with the failing operation. The same text goes to
// standard error as one line, so a terminal or a machine without a display
// sees it too.
//
// Tools and tests that must never block on a modal box install a sink that
// receives the caption and text instead of the box.
#pragma once

using MessageSink = void (*)(const char* caption, const char* text);

void showMessage(const char* caption, const char* text);

// Replaces the modal box; nullptr restores it. Returns the previous sink.
MessageSink setMessageSink(MessageSink sink);
