#include "library/VideoListViewController.h"

void VideoListViewController::refreshTableView() { ++refreshCount_; }
