// The configuration dialog as a GTK window built from its bundled layout:
// the widgets by role, the lists filled from the given choices, and the modal
// run that turns OK into the `DemoConfig` record.
// `showConfigDialog` uses it; tests build it with their own choices and
// drive the widgets.
#pragma once

#include "app/DisplayModes.h"

#include <gtk/gtk.h>

struct ConfigDialogWidgets {
    GtkDialog* dialog = nullptr;
    GtkComboBox* device = nullptr;
    GtkComboBox* resolution = nullptr;
    GtkComboBox* antiAliasing = nullptr;
    GtkToggleButton* verticalSync = nullptr;
    GtkToggleButton* fullscreen = nullptr;
    GtkToggleButton* music = nullptr;
    GtkButton* ok = nullptr;
    GtkButton* cancel = nullptr;
};

// Opens the display for GTK, keeping the C locale for number parsing
// elsewhere in the program; false (with a line on standard error) when there
// is no display. Safe to call more than once.
bool startGtk();

class ConfigDialogWindow {
public:
    // Builds the dialog (GTK must be started); it is shown only by `run()`.
    explicit ConfigDialogWindow(const DisplayChoices& choices);
    ~ConfigDialogWindow();
    ConfigDialogWindow(const ConfigDialogWindow&) = delete;
    ConfigDialogWindow& operator=(const ConfigDialogWindow&) = delete;

    // False when the layout could not be built (reported on standard error).
    bool isBuilt() const { return parts.dialog != nullptr; }
    const ConfigDialogWidgets& widgets() const { return parts; }

    // Shows the dialog and waits for OK, Cancel, Escape or the close box.
    // True after OK, with `config` filled.
    bool run(DemoConfig& config);

private:
    bool build();
    void fill(const DisplayChoices& choices);
    DialogChoice currentChoice() const;

    GtkBuilder* builder = nullptr;
    ConfigDialogWidgets parts;
    ModeList modes;
};
