// Placeholder translation unit; the SDL2 + libmpg123 implementation follows.
