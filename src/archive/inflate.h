#pragma once
void InitInflate();
