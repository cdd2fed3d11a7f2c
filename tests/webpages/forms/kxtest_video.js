// Stands for a form whose read was answered: the mask goes and the page is ready.
MasklayerHide();
document.getElementById("kxtest_video_ready").textContent = "ready";
