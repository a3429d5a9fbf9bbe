// Builds the configuration dialog from its bundled layout, fills its lists,
// runs it modally and reads the choice back.
#include "app/ConfigDialogWindow.h"

#include "app/DialogResources.h"

#include <cstdio>
#include <string>

namespace {
// Writes one line to standard error and flushes it at once, so the message is out even if the
// program stops soon after.
void report(const char* what, const char* detail)
{
    std::fprintf(stderr, "ConfigDialogWindow: %s: %s\n", what, detail);
    std::fflush(stderr);
}

// Connected to the OK button in build(); it ends gtk_dialog_run() in run() with GTK_RESPONSE_OK,
// the only response after which run() fills the config.
void respondOk(GtkButton*, gpointer dialog)
{
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
}

// Any response other than OK, this one included, makes run() return false and leave the config as
// it was.
void respondCancel(GtkButton*, gpointer dialog)
{
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
}

// Checks the object's type before the cast, so a missing id and a widget of the wrong kind are
// both reported as "no widget <id>" and give null, which build() treats as failure. Combos are
// checked as GtkComboBoxText, which appendTexts() relies on.
template <typename Widget>
Widget* findWidget(GtkBuilder* builder, const char* id, GType type)
{
    GObject* object = gtk_builder_get_object(builder, id);
    if (!object || !G_TYPE_CHECK_INSTANCE_TYPE(object, type)) {
        report(dialogLayoutResource, (std::string("no widget ") + id).c_str());
        return nullptr;
    }
    return reinterpret_cast<Widget*>(object);
}

// Item i of the combo is texts[i], so an index read back from it indexes the same vector; a
// `selected` of -1 leaves nothing chosen.
void appendTexts(GtkComboBox* combo, const std::vector<std::string>& texts, int selected)
{
    for (const std::string& text : texts)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), text.c_str());
    gtk_combo_box_set_active(combo, selected);
}

// A missing icon is only reported; the dialog still builds and runs. The window keeps its own
// reference, so the local one is dropped.
void setWindowIcon(GtkWindow* window)
{
    GError* error = nullptr;
    GdkPixbuf* icon = gdk_pixbuf_new_from_resource(programIconResource, &error);
    if (!icon) {
        report(programIconResource, error->message);
        g_error_free(error);
        return;
    }
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
}

// Lets the window system see what was just shown or destroyed.
void flushEvents()
{
    while (gtk_events_pending())
        gtk_main_iteration();
}
} // namespace

// `started` is static, so GTK is set up once per process; after a failure it stays false and the
// next call tries again.
bool startGtk()
{
    static bool started = false;
    if (started)
        return true;
    // Must come before gtk_init_check(), which would otherwise set the locale from the
    // environment.
    gtk_disable_setlocale();
    started = gtk_init_check(nullptr, nullptr);
    if (!started) {
        std::fprintf(stderr, "showConfigDialog: gtk_init_check failed: cannot open the display\n");
        std::fflush(stderr);
    }
    return started;
}

// `modes` is copied before build() and fill() run, since fill() lists it and run() applies the
// choice against it. The resources are registered first because the layout and icon are loaded
// from them. When build() fails, fill() is skipped and isBuilt() is false.
ConfigDialogWindow::ConfigDialogWindow(const DisplayChoices& choices) : modes(choices.modes)
{
    registerDialogResources();
    if (build())
        fill(choices);
}

// The dialog is destroyed and the events flushed so the window is gone on return; the builder,
// which holds the layout's objects, is released afterwards.
ConfigDialogWindow::~ConfigDialogWindow()
{
    if (parts.dialog) {
        gtk_widget_destroy(GTK_WIDGET(parts.dialog));
        flushEvents();
    }
    if (builder)
        g_object_unref(builder);
}

bool ConfigDialogWindow::build()
{
    builder = gtk_builder_new();
    GError* error = nullptr;
    if (!gtk_builder_add_from_resource(builder, dialogLayoutResource, &error)) {
        report(dialogLayoutResource, error->message);
        g_error_free(error);
        return false;
    }
    // Widgets go into a local record and reach `parts` only when all nine are found, so isBuilt()
    // is true only for a complete dialog.
    ConfigDialogWidgets found;
    found.dialog = findWidget<GtkDialog>(builder, "dialog", GTK_TYPE_DIALOG);
    found.device = findWidget<GtkComboBox>(builder, "device", GTK_TYPE_COMBO_BOX_TEXT);
    found.resolution = findWidget<GtkComboBox>(builder, "resolution", GTK_TYPE_COMBO_BOX_TEXT);
    found.antiAliasing = findWidget<GtkComboBox>(builder, "antiAliasing", GTK_TYPE_COMBO_BOX_TEXT);
    found.verticalSync = findWidget<GtkToggleButton>(builder, "verticalSync", GTK_TYPE_CHECK_BUTTON);
    found.fullscreen = findWidget<GtkToggleButton>(builder, "fullscreen", GTK_TYPE_CHECK_BUTTON);
    found.music = findWidget<GtkToggleButton>(builder, "music", GTK_TYPE_CHECK_BUTTON);
    found.ok = findWidget<GtkButton>(builder, "ok", GTK_TYPE_BUTTON);
    found.cancel = findWidget<GtkButton>(builder, "cancel", GTK_TYPE_BUTTON);
    if (!found.dialog || !found.device || !found.resolution || !found.antiAliasing || !found.verticalSync ||
        !found.fullscreen || !found.music || !found.ok || !found.cancel)
        return false;
    parts = found;
    g_signal_connect(parts.ok, "clicked", G_CALLBACK(respondOk), parts.dialog);
    g_signal_connect(parts.cancel, "clicked", G_CALLBACK(respondCancel), parts.dialog);
    setWindowIcon(GTK_WINDOW(parts.dialog));
    return true;
}

void ConfigDialogWindow::fill(const DisplayChoices& choices)
{
    appendTexts(parts.device, choices.adapters, choices.selectedAdapter);
    std::vector<std::string> modeTexts;
    for (const DisplayMode& mode : modes.modes)
        modeTexts.push_back(modeText(mode));
    appendTexts(parts.resolution, modeTexts, modes.selected);
    std::vector<std::string> levelTexts;
    for (const AntiAliasingLevel& level : antiAliasingLevels)
        levelTexts.emplace_back(level.text);
    // The anti-aliasing level and the three switches start from initialChoice(); the display and
    // resolution come straight from the given choices.
    const DialogChoice initial = initialChoice(modes);
    appendTexts(parts.antiAliasing, levelTexts, initial.antiAliasingIndex);
    gtk_toggle_button_set_active(parts.verticalSync, initial.verticalSync);
    gtk_toggle_button_set_active(parts.fullscreen, initial.fullscreen);
    gtk_toggle_button_set_active(parts.music, initial.music);
}

DialogChoice ConfigDialogWindow::currentChoice() const
{
    DialogChoice choice;
    // gtk_combo_box_get_active() gives -1 when nothing is selected.
    choice.modeIndex = gtk_combo_box_get_active(parts.resolution);
    choice.antiAliasingIndex = gtk_combo_box_get_active(parts.antiAliasing);
    choice.verticalSync = gtk_toggle_button_get_active(parts.verticalSync);
    choice.fullscreen = gtk_toggle_button_get_active(parts.fullscreen);
    choice.music = gtk_toggle_button_get_active(parts.music);
    return choice;
}

bool ConfigDialogWindow::run(DemoConfig& config)
{
    if (!isBuilt())
        return false;
    // Hidden, not destroyed, so currentChoice() can still read the widgets after the window has
    // left the screen.
    gint response = gtk_dialog_run(parts.dialog);
    gtk_widget_hide(GTK_WIDGET(parts.dialog));
    flushEvents();
    if (response != GTK_RESPONSE_OK)
        return false;
    applyChoice(modes, currentChoice(), config);
    return true;
}
