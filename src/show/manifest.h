// show/manifest.h: every picture, mesh, texture and track of the show, loaded once.
#pragma once
// Loads every asset while the archive is open; takes all the storage it needs.
void LoadDemoData();
