#pragma once
void InitColourTables();
