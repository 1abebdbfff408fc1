#pragma once
// Registers the forms of the hex document's banners (find and replace, jump
// to offset, move selection, save) with the operation view.
void RegisterBannerForms();
