// The fixture page: draws a chart-like canvas and reports that the module script ran.
const canvas = document.getElementById('chart');
const context = canvas.getContext('2d');
context.fillStyle = '#facc15';
context.fillRect(0, 0, 600, 300);
context.strokeStyle = '#0b2a5b';
context.lineWidth = 4;
context.beginPath();
for (let x = 0; x <= 600; x += 10) context.lineTo(x, 150 + Math.sin(x / 40) * 100);
context.stroke();
document.body.dataset.ready = 'yes';
