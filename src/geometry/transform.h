#pragma once
void InitTransform();
