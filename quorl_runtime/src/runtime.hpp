#pragma once
// The game-object runtime.
