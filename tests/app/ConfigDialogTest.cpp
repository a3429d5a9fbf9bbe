// The real GTK configuration dialog under the virtual X server: what it shows
// when it opens, and what OK, Enter, Cancel, Escape and the close box leave in
// the record and the switches. A main-loop idle callback plays the user: it
// acts on the built widgets while the dialog's modal loop runs. Also the
// pictures bundled with it: the banner and the window icon.
#include "app/ConfigDialog.h"
#include "app/ConfigDialogWindow.h"
#include "app/DialogResources.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {
// Builds a DisplayMode with four bytes per pixel unless told otherwise; the empty-list test passes
// 2, a depth the dialog's list leaves out.
DisplayMode mode(int width, int height, int refreshRate, int bytesPerPixel = 4)
{
    return DisplayMode{width, height, refreshRate, bytesPerPixel};
}

// Runs `act` once from the modal loop, as soon as it reports that it acted.
void whenIdle(std::function<bool()>& act)
{
    // The callback keeps only the address of `act`, so the std::function must outlive the modal
    // loop, which is why each test keeps it as a local declared before run. While `act` returns
    // false the source stays, and GTK calls it again on the next idle pass. This lets an act wait
    // until the dialog is shown or its default widget can be activated.
    g_idle_add(
        [](gpointer data) -> gboolean {
            return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
        },
        &act);
}

std::string activeText(GtkComboBox* combo)
{
    // GTK returns a newly allocated copy, or null when no entry is active; null becomes an empty
    // string, and the copy is freed once the std::string holds it.
    gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

int entryCount(GtkComboBox* combo)
{
    // A null iterator counts the model's top-level rows, which are the combo's entries.
    return gtk_tree_model_iter_n_children(gtk_combo_box_get_model(combo), nullptr);
}

GtkDialog* findConfigurationDialog()
{
    // The list holds no references to the windows, so only the list is freed. Only a visible
    // dialog titled Configuration counts; while none is shown the result is null, and the caller's
    // idle act tries again.
    GList* toplevels = gtk_window_list_toplevels();
    GtkDialog* found = nullptr;
    for (GList* item = toplevels; item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        const char* title = gtk_window_get_title(window);
        if (GTK_IS_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window)) && title &&
            std::strcmp(title, "Configuration") == 0)
            found = GTK_DIALOG(window);
    }
    g_list_free(toplevels);
    return found;
}
} // namespace

// A dialog built with a known set of displays and modes; the record and the
// switches start with values OK would never write, so a test sees exactly
// what the dialog changed.
class ConfigDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test needs a running GTK. The choices give two displays with the first selected,
        // and four modes with 1920 x 1080 at 60 Hz preselected.
        ASSERT_TRUE(startGtk());
        choices.adapters = {"Primary display", "Second display"};
        choices.selectedAdapter = 0;
        choices.modes = listModes(
            {mode(1920, 1080, 59), mode(1920, 1080, 60), mode(1024, 768, 60, 3), mode(1280, 720, 60)},
            mode(1920, 1080, 60));
        // All three switches start off, so a true after OK can only come from the dialog's check
        // boxes, which open checked.
        config.fullscreen = config.verticalSync = config.musicEnabled = false;
    }

    DisplayChoices choices;
    // Width 1, height 2 and anti-aliasing 3; the dismissal test checks that these survive.
    DemoConfig config{1, 2, 3};
};

TEST_F(ConfigDialogTest, OpensOnThePrimaryDisplayWithThePreselectedModeAntiAliasingOffAndAllSwitchesOn)
{
    ConfigDialogWindow window(choices);
    ASSERT_TRUE(window.isBuilt());
    const ConfigDialogWidgets& w = window.widgets();
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w.dialog)), "Configuration");
    EXPECT_EQ(activeText(w.device), "Primary display");
    EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(w.device))) << "the device is shown, not selectable";
    // Four modes are given and three entries shown; the OK test relies on index 2 being 1280 x
    // 720.
    EXPECT_EQ(entryCount(w.resolution), 3);
    EXPECT_EQ(activeText(w.resolution), "1920 x 1080 @ 60Hz");
    // Off writes -1, as the Enter test shows, and the entry at index 1 writes 0, as the OK test
    // shows.
    EXPECT_EQ(entryCount(w.antiAliasing), 7);
    EXPECT_EQ(activeText(w.antiAliasing), "Off");
    EXPECT_TRUE(gtk_toggle_button_get_active(w.verticalSync));
    EXPECT_TRUE(gtk_toggle_button_get_active(w.fullscreen));
    EXPECT_TRUE(gtk_toggle_button_get_active(w.music));
    // Because OK is the default widget, gtk_window_activate_default, which is what Enter does,
    // presses it.
    EXPECT_TRUE(gtk_widget_has_default(GTK_WIDGET(w.ok)));
    EXPECT_NE(gtk_window_get_icon(GTK_WINDOW(w.dialog)), nullptr);
}

TEST_F(ConfigDialogTest, OkTakesTheChangedResolutionAntiAliasingAndSwitches)
{
    ConfigDialogWindow window(choices);
    ASSERT_TRUE(window.isBuilt());
    const ConfigDialogWidgets& w = window.widgets();
    // Changes the resolution, the anti-aliasing and the music, clicks OK and returns true, so the
    // idle source runs once.
    std::function<bool()> user = [&w] {
        gtk_combo_box_set_active(w.resolution, 2);
        gtk_combo_box_set_active(w.antiAliasing, 1);
        gtk_toggle_button_set_active(w.music, FALSE);
        gtk_button_clicked(w.ok);
        return true;
    };
    whenIdle(user);
    ASSERT_TRUE(window.run(config));
    EXPECT_EQ(config.width, 1280);
    EXPECT_EQ(config.height, 720);
    EXPECT_EQ(config.antialiasing, 0) << "Level 0";
    // The untouched check boxes still write their opened state, true, over the false the fixture
    // set.
    EXPECT_TRUE(config.verticalSync);
    EXPECT_TRUE(config.fullscreen);
    EXPECT_FALSE(config.musicEnabled);
}

TEST_F(ConfigDialogTest, EnterPressesOkWithThePreselection)
{
    ConfigDialogWindow window(choices);
    ASSERT_TRUE(window.isBuilt());
    GtkWindow* dialog = GTK_WINDOW(window.widgets().dialog);
    // gtk_window_activate_default reports FALSE when nothing was activated, which keeps the idle
    // source alive to try again.
    std::function<bool()> user = [dialog] { return gtk_window_activate_default(dialog) != FALSE; };
    whenIdle(user);
    ASSERT_TRUE(window.run(config));
    EXPECT_EQ(config.width, 1920);
    EXPECT_EQ(config.height, 1080);
    EXPECT_EQ(config.antialiasing, -1);
    EXPECT_TRUE(config.verticalSync && config.fullscreen && config.musicEnabled);
}

TEST_F(ConfigDialogTest, CancelEscapeAndTheCloseBoxLeaveTheRecordAndSwitchesUntouched)
{
    struct Case {
        const char* name;
        void (*dismiss)(const ConfigDialogWidgets&);
    };
    // Escape is played by emitting the dialog's close keybinding signal. The close box is played
    // by gtk_window_close, which asks the window to close as a window manager would.
    const Case cases[] = {
        {"Cancel", [](const ConfigDialogWidgets& w) { gtk_button_clicked(w.cancel); }},
        {"Escape", [](const ConfigDialogWidgets& w) { g_signal_emit_by_name(w.dialog, "close"); }},
        {"close box", [](const ConfigDialogWidgets& w) { gtk_window_close(GTK_WINDOW(w.dialog)); }},
    };
    // config is shared by all three cases, so each later case also proves that the earlier
    // dismissals wrote nothing; every case gets a freshly built dialog.
    for (const Case& c : cases) {
        ConfigDialogWindow window(choices);
        ASSERT_TRUE(window.isBuilt());
        const ConfigDialogWidgets& w = window.widgets();
        std::function<bool()> user = [&w, &c] {
            // The selections change before dismissing, so any write on dismissal would replace 1
            // and 2 with a real size.
            gtk_combo_box_set_active(w.resolution, 0);
            gtk_combo_box_set_active(w.antiAliasing, 4);
            c.dismiss(w);
            return true;
        };
        whenIdle(user);
        EXPECT_FALSE(window.run(config)) << c.name;
        EXPECT_EQ(config.width, 1) << c.name;
        EXPECT_EQ(config.height, 2) << c.name;
        EXPECT_EQ(config.antialiasing, 3) << c.name;
        EXPECT_FALSE(config.verticalSync || config.fullscreen || config.musicEnabled) << c.name;
    }
}

TEST_F(ConfigDialogTest, OkWithAnEmptyModeListGivesTheDefaultSize)
{
    // The only mode is 2 bytes per pixel, so the resolution list stays empty.
    choices.modes = listModes({mode(1920, 1080, 60, 2)}, mode(1920, 1080, 60));
    ConfigDialogWindow window(choices);
    ASSERT_TRUE(window.isBuilt());
    const ConfigDialogWidgets& w = window.widgets();
    EXPECT_EQ(entryCount(w.resolution), 0);
    std::function<bool()> user = [&w] {
        gtk_button_clicked(w.ok);
        return true;
    };
    whenIdle(user);
    ASSERT_TRUE(window.run(config));
    // With nothing selected, OK writes the width and height of a default-constructed DemoConfig.
    const DemoConfig defaults;
    EXPECT_EQ(config.width, defaults.width);
    EXPECT_EQ(config.height, defaults.height);
}

// The whole path on the virtual X server: SDL's displays and modes, the
// dialog, Enter. The preselected mode is the display's current one.
TEST_F(ConfigDialogTest, ShowConfigDialogOffersTheDisplaysCurrentModeAndStopsVideoAgain)
{
    // Reads display 0's desktop mode with its own video start and stop, so video is down again
    // before showConfigDialog runs, and the last check shows what that call left.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0) << SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);

    std::function<bool()> user = [] {
        // showConfigDialog builds its window itself, so the act finds it among the toplevels and
        // returns false until the dialog is shown and Enter could be pressed.
        GtkDialog* dialog = findConfigurationDialog();
        return dialog && gtk_window_activate_default(GTK_WINDOW(dialog));
    };
    whenIdle(user);
    ASSERT_TRUE(showConfigDialog(config));
    EXPECT_EQ(config.width, desktop.w);
    EXPECT_EQ(config.height, desktop.h);
    EXPECT_EQ(config.antialiasing, -1);
    EXPECT_TRUE(config.verticalSync && config.fullscreen && config.musicEnabled);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the enumeration stops SDL video again";
}

// The window icon handed to SDL carries the bundled picture pixel for pixel,
// in RGBA byte order, whatever the surface's row pitch.
TEST(BundledPictures, IconSurfaceHoldsTheBundledPictureAsRgba)
{
    SurfacePtr icon = loadProgramIcon();
    ASSERT_TRUE(icon);
    // RGBA32 names the byte order R, G, B, A in memory on any endianness, so the bytes compare
    // directly with gdk-pixbuf's.
    ASSERT_EQ(icon->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_RGBA32));
    GError* error = nullptr;
    GdkPixbuf* file = gdk_pixbuf_new_from_file("app/dialog/icon.png", &error);
    ASSERT_NE(file, nullptr) << error->message;
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(file));
    const int width = gdk_pixbuf_get_width(file);
    const int height = gdk_pixbuf_get_height(file);
    ASSERT_EQ(icon->w, width);
    ASSERT_EQ(icon->h, height);
    const guchar* expected = gdk_pixbuf_read_pixels(file);
    const auto* actual = static_cast<const unsigned char*>(icon->pixels);
    int differing = 0;
    // Each row is found through its own stride, the surface's pitch or the pixbuf's rowstride,
    // since either may carry padding past width * 4 bytes; only the pixel bytes are compared.
    for (int row = 0; row < height; ++row) {
        const guchar* expectedRow = expected + row * gdk_pixbuf_get_rowstride(file);
        differing += std::memcmp(actual + row * icon->pitch, expectedRow, width * 4) != 0;
    }
    EXPECT_EQ(differing, 0) << "rows that differ";
    // Byte 3 is the alpha of the top-left pixel.
    EXPECT_EQ(actual[3], 0) << "the rounded corner is transparent";
    g_object_unref(file);
}

TEST(BundledPictures, BannerIs256By96WithoutAlpha)
{
    // The banner is read from the registered resource bundle, so registration must come first.
    registerDialogResources();
    GError* error = nullptr;
    GdkPixbuf* banner = gdk_pixbuf_new_from_resource(bannerResource, &error);
    ASSERT_NE(banner, nullptr) << error->message;
    EXPECT_EQ(gdk_pixbuf_get_width(banner), 256);
    EXPECT_EQ(gdk_pixbuf_get_height(banner), 96);
    EXPECT_FALSE(gdk_pixbuf_get_has_alpha(banner)) << "24-bit RGB";
    g_object_unref(banner);
}
