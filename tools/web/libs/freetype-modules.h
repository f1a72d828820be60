/* The FreeType modules of the browser build: the game's two fonts are TrueType (one of them
 * variable), hinted lightly by the auto-hinter and drawn with anti-aliasing; the other font
 * formats and renderers would only make the download larger. */
FT_USE_MODULE(FT_Module_Class, autofit_module_class)
FT_USE_MODULE(FT_Driver_ClassRec, tt_driver_class)
FT_USE_MODULE(FT_Module_Class, sfnt_module_class)
FT_USE_MODULE(FT_Renderer_Class, ft_smooth_renderer_class)
